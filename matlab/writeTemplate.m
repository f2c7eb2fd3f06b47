function writeTemplate(result, file)
% WRITETEMPLATE  Keeps a learned template in a JSON text file.
%   writeTemplate(result, file) writes the elements, their means and gains,
%   the options, the parameters of the filter front end and the training
%   images' names and scores of result (what learnTemplate returns), and
%   no image data. readTemplate reads it back, and scoreImages scores new
%   images with what it reads. The format, "tavrin-template" version 1, is
%   described in the README ("The template file"). Every number is written
%   so that it reads back to the same double (up to 17 digits); NaN and Inf
%   become null.
%
%   Errors: writeTemplate:badResult when result lacks a field;
%   writeTemplate:cannotWrite when the file cannot be written.
%
%   See also READTEMPLATE, SCOREIMAGES, WRITETEMPLATECSV.

opts = checkTemplate(result, {'elements', 'options', 'names', 'imageScore'}, 'writeTemplate');
e = result.elements;
elements = cell(1, numel(e.orient));
for k = 1:numel(e.orient)
  elements{k} = struct('orient', e.orient(k), 'x', e.x(k), 'y', e.y(k), 'mean', e.mean(k), 'gain', e.gain(k));
end
doc = struct('format', 'tavrin-template', 'version', 1, 'options', opts, ...
             'filter', tavrinCore('filterParameters', opts), 'elements', {elements}, ...
             'training', struct('names', {cellstr(result.names(:)')}, ...
                                'imageScore', {num2cell(result.imageScore(:)')}));
[fid, message] = fopen(file, 'w');
if fid < 0
  error('writeTemplate:cannotWrite', 'cannot write %s: %s', file, message);
end
closer = onCleanup(@() fclose(fid));
fwrite(fid, [encode(doc, '') sprintf('\n')]);
end

function text = encode(v, indent)
% Structs are objects; cells and numeric vectors are arrays (a list that
% may hold one entry is passed as a cell).
inner = [indent '  '];
if isstruct(v)
  names = fieldnames(v);
  parts = cell(1, numel(names));
  for k = 1:numel(names)
    parts{k} = [inner quoted(names{k}) ': ' encode(v.(names{k}), inner)];
  end
  text = ['{' sprintf('\n') strjoin(parts, sprintf(',\n')) sprintf('\n') indent '}'];
  if all(cellfun(@(n) ~isstruct(v.(n)) && ~iscell(v.(n)), names))
    text = ['{' strjoin(regexprep(parts, '^ *', ''), ', ') '}'];   % a flat object on one line
  end
elseif iscell(v)
  parts = cellfun(@(x) encode(x, inner), v, 'UniformOutput', false);
  if any(cellfun(@isstruct, v))
    text = ['[' sprintf('\n') inner strjoin(parts, sprintf(',\n%s', inner)) sprintf('\n') indent ']'];
  else
    text = ['[' strjoin(parts, ', ') ']'];
  end
elseif ischar(v)
  text = quoted(v);
elseif islogical(v)
  words = {'false', 'true'};
  text = words{v + 1};
elseif isscalar(v)
  text = numberText(v);
else
  text = encode(num2cell(v(:)'), indent);
end
end

function text = quoted(s)
% Quotes, backslashes and control characters escaped; other bytes (UTF-8)
% as they are.
s = strrep(strrep(s, '\', '\\'), '"', '\"');
control = find(double(s) < 32);
for k = fliplr(control)
  s = [s(1:k - 1) sprintf('\\u%04x', double(s(k))) s(k + 1:end)];
end
text = ['"' s '"'];
end
