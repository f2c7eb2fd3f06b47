function test_template_file
% writeTemplate and readTemplate keep a template in JSON through the core:
% every number reads back to the same double, names keep quotes,
% backslashes, control characters and UTF-8, lists of one and of no entry
% stay lists, and a file written by another program (escaped non-ASCII,
% other spacing) reads as well. Every bad file is refused with
% readTemplate:badFile naming the file and the field; templates that the
% old fronts wrote still read and score. The CSV tables read back exactly.
folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() rmdir(folder, 's'));
opts = tavrinCore('options', struct('imageSize', [40 40], 'numElement', 3));
odd = [1e-300; 123456789.12345679; 2.5e17; 4.9406564584124654e-324; 0.1 + 0.2; -0];
template = struct('options', opts, 'names', {{sprintf('a "quoted"\\ name\twith é'), 'b.png'}}, ...
                  'imageScore', [odd(2); NaN]);
template.elements = struct('orient', [0; 15; 3], 'x', [12; 30; 7], 'y', [9; 21; 33], ...
                           'mean', odd(1:3), 'gain', odd(4:6));
file = fullfile(folder, 'template.json');
writeTemplate(template, file);
back = readTemplate(file);
assert(isequal(back.elements, template.elements), 'the elements changed');
assert(isequaln(back.imageScore, template.imageScore), 'the image scores changed');
assert(isequal(back.names, template.names), 'the names changed');
assert(isequal(back.options, opts), 'the options changed');
assert(isequal(back.filter, tavrinCore('filterParameters', opts)), 'the filter parameters changed');

% One element and one image, then none: still lists.
one = template;
one.elements = structfun(@(v) v(1), template.elements, 'UniformOutput', false);
one.names = one.names(2);
one.imageScore = 7;
none = one;
none.elements = structfun(@(v) v(1:0), template.elements, 'UniformOutput', false);
for t = {one, none}
  writeTemplate(t{1}, file);
  back = readTemplate(file);
  assert(isequal(back.elements, t{1}.elements) && isequal(back.names, {'b.png'}), 'a short template changed');
  text = fileread(file);
  assert(~isempty(regexp(text, '"imageScore": \[7\]', 'once')), 'one score is not written as a list');
end

% A file as another program writes it: escaped text, other spacing.
other = strrep(fileread(file), '"b.png"', '"\u00e9\ud83d\ude00\/x"');
other = regexprep(other, '\s+', '');
writeBytes(file, other);
back = readTemplate(file);
assert(isequal(double(back.names{1}), [195 169 240 159 152 128 47 120]), 'escaped text reads wrong');

% Bad files: each refused with readTemplate:badFile, naming the file and
% the field at fault.
writeTemplate(template, file);
good = fileread(file);
cases = {
  'truncated',          good(1:end - 3),                                          ''
  'not JSON',           'not json {',                                             ''
  'not an object',      '[1, 2]',                                                 ''
  'not UTF-8',          strrep(good, 'b.png', char([98 255 46 112])),             'not UTF-8'
  'other format',       strrep(good, '"tavrin-template"', '"other"'),             'format'
  'other version',      strrep(good, '"version": 1', '"version": 2'),             'version'
  'orient a text',      strrep(good, '"orient": 15', '"orient": "15"'),           'elements[1].orient'
  'orient fractional',  strrep(good, '"orient": 15', '"orient": 14.5'),           'elements[1].orient'
  'orient too large',   strrep(good, '"orient": 15', '"orient": 16'),             'elements[1].orient'
  'x fractional',       strrep(good, '"x": 30', '"x": 30.5'),                     'elements[1].x'
  'x off the grid',     strrep(good, '"x": 30', '"x": 36'),                       'elements[1].x'
  'y negative',         strrep(good, '"y": 21', '"y": -21'),                      'elements[1].y'
  'mean 0',             regexprep(good, '"mean": [^,]+', '"mean": 0', 'once'),    'elements[0].mean'
  'mean -1',            regexprep(good, '"mean": [^,]+', '"mean": -1', 'once'),   'elements[0].mean'
  'mean null',          regexprep(good, '"mean": [^,]+', '"mean": null', 'once'), 'elements[0].mean'
  'mean 1e400',         regexprep(good, '"mean": [^,]+', '"mean": 1e400', 'once'), 'elements[0].mean'
  'gain missing',       regexprep(good, ', "gain": [^}]+', '', 'once'),           'gain'
  'elements missing',   strrep(good, '"elements"', '"elementz"'),                 'element'
  'unknown option',     strrep(good, '"numOrient": 16', '"numOrient": 16, "colour": 1'), 'colour'
  'bad option',         strrep(good, '"numOrient": 16', '"numOrient": 0'),        'numOrient'
  'other filter',       strrep(good, '"sigmaAlong": 2', '"sigmaAlong": 3'),       'sigmaAlong'
  'deep nesting',       strrep(good, '"imageScore": [', ['"imageScore": ' repmat('[', 1, 300)]), ''
};
for k = 1:size(cases, 1)
  writeBytes(file, cases{k, 2});
  message = assertBadFile(file, cases{k, 1});
  assert(isempty(cases{k, 3}) || ~isempty(strfind(message, cases{k, 3})), '%s: the message does not name %s: %s', ...
         cases{k, 1}, cases{k, 3}, message);
end
assertBadFile(fullfile(folder, 'missing.json'), 'missing file');
assertBadFile(folder, 'a folder');

assertError(@() writeTemplate(rmfield(template, 'names'), file), 'writeTemplate:badResult');
offGrid = template;
offGrid.elements.x(2) = 39;
assertError(@() writeTemplate(offGrid, file), 'writeTemplate:badResult');
assertError(@() writeTemplate(template, fullfile(folder, 'no', 'such', 'a.json')), 'writeTemplate:cannotWrite');

% CSV: a header and one row per element and per image, numbers exact.
files = writeTemplateCsv(template, fullfile(folder, 'tables'));
rows = strsplit(strtrim(fileread(files.elements)), sprintf('\n'));
assert(strcmp(rows{1}, 'step,orient,x,y,mean,gain') && numel(rows) == 4, 'elements.csv has the wrong rows');
values = str2double(strsplit(rows{2}, ','));
assert(isequal(values, [1 0 12 9 odd(1) odd(4)]), 'elements.csv row 1 reads back as %s', mat2str(values, 17));
rows = strsplit(strtrim(fileread(files.scores)), sprintf('\n'));
assert(strcmp(rows{2}, sprintf('1,"a ""quoted""\\ name\twith é",%s', sprintf('%.17g', odd(2)))) || ...
       isequal(str2double(regexprep(rows{2}, '.*,', '')), odd(2)), 'scores.csv row 1 is %s', rows{2});
assert(strncmp(rows{2}, '1,"a ""quoted""\ name', 20), 'scores.csv quotes names wrong: %s', rows{2});
assert(strcmp(rows{3}, '2,"b.png",NaN'), 'scores.csv writes NaN as %s', rows{3});
scored = struct('names', {{'new.png'}}, 'score', 2.5);
files = writeTemplateCsv(template, folder, scored);
assert(strcmp(strtrim(fileread(files.scores)), sprintf('image,name,score\n1,"new.png",2.5')), 'scored scores.csv');
assertError(@() writeTemplateCsv(template, fullfile(file, 'inner')), 'writeTemplateCsv:cannotWrite');

% Templates the old fronts wrote read, and score the letters as the
% Octave front's own training scores say (the Python front's filter rounds
% otherwise in the last digits).
here = fileparts(mfilename('fullpath'));
data = fullfile(here, '..', '..', 'matlab', 'data');
for old = {'octave-default', 'octave-mode0', 'octave-odd', 'python-default', 'python-mode0', 'python-odd'}
  t = readTemplate(fullfile(here, '..', 'data', 'old', old{1}, 'template.json'));
  assert(numel(t.elements.x) == t.options.numElement, '%s: %d elements', old{1}, numel(t.elements.x));
  score = scoreImages(t, data, 'verbose', false);
  assert(all(isfinite(score)) && numel(score) == 27, '%s does not score the letters', old{1});
  if ~isempty(strfind(old{1}, 'default')) || ~isempty(strfind(old{1}, 'mode0'))
    assert(max(abs(score - t.imageScore)) <= 1e-9 * max(abs(t.imageScore)), ...
           '%s scores the letters otherwise than it was trained: %g off', old{1}, max(abs(score - t.imageScore)));
  end
end
end

function writeBytes(file, text)
fid = fopen(file, 'w');
fwrite(fid, text);
fclose(fid);
end

function message = assertBadFile(file, what)
message = '';
try
  readTemplate(file);
  id = '';
catch err
  id = err.identifier;
  message = err.message;
end
assert(strcmp(id, 'readTemplate:badFile'), '%s: expected readTemplate:badFile, got ''%s''', what, id);
assert(~isempty(strfind(message, file)), '%s: the message does not name the file: %s', what, message);
end
