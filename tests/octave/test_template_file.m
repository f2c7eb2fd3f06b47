function test_template_file
% writeTemplate and readTemplate keep a template in JSON: every number
% reads back to the same double (also where Octave's own JSON functions
% lose digits), names keep quotes, backslashes, control characters and
% UTF-8, lists of one and of no entry stay lists, and a file written by
% another program (escaped non-ASCII, other spacing) reads as well. Bad
% files give their identifiers. The CSV tables read back exactly.
folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() rmdir(folder, 's'));
opts = tavrinCore('options', struct('imageSize', [40 40], 'numElement', 3));
odd = [1e-300; 123456789.12345679; -2.5e17; 4.9406564584124654e-324; 0.1 + 0.2; -0];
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
fid = fopen(file, 'w');
fwrite(fid, other);
fclose(fid);
back = readTemplate(file);
assert(isequal(double(back.names{1}), [195 169 240 159 152 128 47 120]), 'escaped text reads wrong');

writeTemplate(template, file);
good = fileread(file);
cases = {
  'not json {',                                         'readTemplate:badFile'
  '[1, 2]',                                             'readTemplate:badFile'
  strrep(good, '"tavrin-template"', '"other"'),          'readTemplate:badFile'
  strrep(good, '"version": 1', '"version": 2'),          'readTemplate:badFile'
  strrep(good, '"elements"', '"elementz"'),              'readTemplate:badFile'
  strrep(good, '"orient": 15', '"orient": "15"'),        'readTemplate:badFile'
  strrep(good, '"numOrient": 16', '"numOrient": 0'),     'learnTemplate:badOption'
  strrep(good, '"sigmaAlong": 2', '"sigmaAlong": 3'),    'readTemplate:otherFilter'
  good(1:end - 3),                                      'readTemplate:badFile'
};
for k = 1:size(cases, 1)
  fid = fopen(file, 'w');
  fwrite(fid, cases{k, 1});
  fclose(fid);
  assertError(@() readTemplate(file), cases{k, 2}, 'case %d', k);
end
assertError(@() readTemplate(fullfile(folder, 'missing.json')), 'readTemplate:unreadableFile');
assertError(@() writeTemplate(rmfield(template, 'names'), file), 'writeTemplate:badResult');
assertError(@() writeTemplate(template, fullfile(folder, 'no', 'such', 'a.json')), 'writeTemplate:cannotWrite');

% CSV: a header and one row per element and per image, numbers exact.
files = writeTemplateCsv(template, folder);
rows = strsplit(strtrim(fileread(files.elements)), sprintf('\n'));
assert(strcmp(rows{1}, 'step,orient,x,y,mean,gain') && numel(rows) == 4, 'elements.csv has the wrong rows');
values = str2double(strsplit(rows{2}, ','));
assert(isequal(values, [1 0 12 9 odd(1) odd(4)]), 'elements.csv row 1 reads back as %s', mat2str(values, 17));
rows = strsplit(strtrim(fileread(files.scores)), sprintf('\n'));
assert(strcmp(rows{2}, sprintf('1,"a ""quoted""\\ name\twith é",%s', numberText(odd(2)))), 'scores.csv quotes names wrong');
assert(strcmp(rows{3}, '2,"b.png",null') || strcmp(rows{3}, '2,"b.png",NaN'), 'scores.csv writes NaN as %s', rows{3});
end
