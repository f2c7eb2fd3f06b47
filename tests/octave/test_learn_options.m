function test_learn_options
% Options come as a struct, as name-value pairs or both (the pairs win),
% with the same checks; numbers of other classes are converted, [] is not
% given, names may be snake_case. The element size, shift limit and step
% default in proportion to imageSize, and what the user gives wins (the
% refusals are in test_learn_errors). verbose false prints nothing at all.
[x, y] = ndgrid(1:40, 1:40);
images = {1 - 0.8 * (abs(x - 20) + abs(y - 20) < 9), 1 - 0.8 * (abs(x - 21) + abs(y - 19) < 9)};
quiet = {'imageSize', [40 40], 'numOrient', 8, 'numElement', 4, 'verbose', false};
byPairs = learnTemplate(images, quiet{:});
byStruct = learnTemplate(images, struct(quiet{:}));
mixed = learnTemplate(images, struct(quiet{:}, 'numElement', 9), 'numElement', 4);
converted = learnTemplate(images, quiet{:}, 'numOrient', uint8(8), 'num_element', int32(4), ...
                          'saturation', single(6), 'likelihoodMode', true, 'halfSize', []);
for r = {byStruct, mixed, converted}
  assert(isequal(r{1}.elements, byPairs.elements) && isequal(r{1}.options, byPairs.options), ...
         'the options given another way learn another template');
end
names = {'numOrient', 'halfSize', 'locationShiftLimit', 'subsampleStep', 'orientShiftLimit', 'numElement', ...
         'saturation', 'likelihoodMode', 'threshold', 'numBucket', 'deformedDrawCount', 'imageSize', ...
         'inhibitionCutoff', 'verbose'};
opts = converted.options;
assert(isequal(fieldnames(opts)', names) && islogical(opts.verbose) && ...
       all(structfun(@(v) isa(v, 'double'), rmfield(opts, 'verbose'))), ...
       'the options are not every option in table order, each a double');
assert(isequal(tavrinCore('options', opts), opts), 'the options used do not give themselves back');

% imageSize, given options, then halfSize subsampleStep locationShiftLimit
scaled = {
  [40 40],   {},                      [2 1 2]
  [80 80],   {},                      [4 1 3]
  [150 150], {},                      [8 2 3]
  [300 300], {},                      [15 3 4]
  [150 300], {},                      [8 2 3]
  [150 150], {'subsampleStep', 1},    [8 1 6]
  [40 40],   {'halfSize', 3, 'locationShiftLimit', 1}, [3 1 1]
};
for k = 1:size(scaled, 1)
  o = tavrinCore('options', 'imageSize', scaled{k, 1}, scaled{k, 2}{:});
  got = [o.halfSize o.subsampleStep o.locationShiftLimit];
  assert(isequal(got, scaled{k, 3}), 'imageSize %s: defaults %s instead of %s', mat2str(scaled{k, 1}), ...
         mat2str(got), mat2str(scaled{k, 3}));
end

silent = evalc('learnTemplate(images, quiet{:});');
assert(isempty(silent), 'verbose false printed: %s', silent);
loud = evalc('learnTemplate(images, quiet{:}, ''verbose'', true);');
timingLine = '\nTiming: read \d+\.\d\d s, filter \d+\.\d\d s, select \d+\.\d\d s, total \d+\.\d\d s\n$';
assert(~isempty(strfind(loud, '0:  (orient')) && ~isempty(regexp(loud, timingLine, 'once')) && ...
       ~isempty(strfind(loud, 'reading image 2/2')) && ~isempty(strfind(loud, 'filtering image 2/2')), ...
       'verbose printed no progress, element lines or timing: %s', loud);
end
