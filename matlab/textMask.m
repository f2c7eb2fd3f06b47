function mask = textMask(text, glyphScale)
% TEXTMASK  A line of text as a logical image, for labels on pictures.
%   mask = textMask(text, glyphScale) draws text with a 3x5-pixel font,
%   each font pixel glyphScale pixels square, one font pixel between
%   characters: 5*glyphScale rows and (4*numel(text)-1)*glyphScale columns.
%   Lower-case letters are drawn as capitals, and a character the font
%   lacks as '?'. Needs no font file and no display.
persistent glyphs
if isempty(glyphs)
  glyphs = buildGlyphs();
end
text = upper(char(text));
text = text(double(text) < 128 | double(text) >= 192);   % one '?' per UTF-8 character
mask = false(5, max(4 * numel(text) - 1, 0));
for k = 1:numel(text)
  code = double(text(k));
  if code > numel(glyphs) || isempty(glyphs{code})
    code = double('?');
  end
  mask(:, 4 * k - 3:4 * k - 1) = glyphs{code};
end
mask = kron(mask, true(glyphScale));
end

function glyphs = buildGlyphs()
% Each entry: the character, then its five rows of three pixels.
font = {
  '0 ### #.# #.# #.# ###', '1 .#. ##. .#. .#. ###', '2 ### ..# ### #.. ###', '3 ### ..# .## ..# ###' ...
  '4 #.# #.# ### ..# ..#', '5 ### #.. ### ..# ###', '6 ### #.. ### #.# ###', '7 ### ..# .#. .#. .#.' ...
  '8 ### #.# ### #.# ###', '9 ### #.# ### ..# ###', 'A .#. #.# ### #.# #.#', 'B ##. #.# ##. #.# ##.' ...
  'C .## #.. #.. #.. .##', 'D ##. #.# #.# #.# ##.', 'E ### #.. ##. #.. ###', 'F ### #.. ##. #.. #..' ...
  'G .## #.. #.# #.# .##', 'H #.# #.# ### #.# #.#', 'I ### .#. .#. .#. ###', 'J ..# ..# ..# #.# .#.' ...
  'K #.# #.# ##. #.# #.#', 'L #.. #.. #.. #.. ###', 'M #.# ### ### #.# #.#', 'N ##. #.# #.# #.# #.#' ...
  'O .#. #.# #.# #.# .#.', 'P ##. #.# ##. #.. #..', 'Q .#. #.# #.# ### .##', 'R ##. #.# ##. #.# #.#' ...
  'S .## #.. .#. ..# ##.', 'T ### .#. .#. .#. .#.', 'U #.# #.# #.# #.# ###', 'V #.# #.# #.# #.# .#.' ...
  'W #.# #.# ### ### #.#', 'X #.# #.# .#. #.# #.#', 'Y #.# #.# .#. .#. .#.', 'Z ### ..# .#. #.. ###' ...
  '. ... ... ... ... .#.', ', ... ... ... .#. #..', '- ... ... ### ... ...', '_ ... ... ... ... ###' ...
  '+ ... .#. ### .#. ...', '= ... ### ... ### ...', ': ... .#. ... .#. ...', '/ ..# ..# .#. #.. #..' ...
  '( .#. #.. #.. #.. .#.', ') .#. ..# ..# ..# .#.', '[ ##. #.. #.. #.. ##.', '] .## ..# ..# ..# .##' ...
  ''' .#. .#. ... ... ...', '" #.# #.# ... ... ...', '! .#. .#. .#. ... .#.', '? ### ..# .#. ... .#.' ...
  '% #.# ..# .#. #.. #.#', '# #.# ### #.# ### #.#', '& .#. #.# .#. #.# .##', '* ... #.# .#. #.# ...' ...
  '< ..# .#. #.. .#. ..#', '> #.. .#. ..# .#. #..'
};
glyphs = cell(1, 127);
glyphs{double(' ')} = false(5, 3);
for k = 1:numel(font)
  rows = strsplit(font{k}(3:end), ' ');
  glyphs{double(font{k}(1))} = vertcat(rows{:}) == '#';
end
end
