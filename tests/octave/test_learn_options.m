function test_learn_options
% Options come as a struct, as name-value pairs or both (the pairs win),
% with the same checks; numbers of other classes are converted; values the
% command would refuse are refused here, naming the option. The element
% size, shift limit and step default in proportion to imageSize, and what
% the user gives wins. verbose false prints nothing at all.
[x, y] = ndgrid(1:40, 1:40);
images = {1 - 0.8 * (abs(x - 20) + abs(y - 20) < 9), 1 - 0.8 * (abs(x - 21) + abs(y - 19) < 9)};
quiet = {'imageSize', [40 40], 'numOrient', 8, 'numElement', 4, 'verbose', false};
byPairs = learnTemplate(images, quiet{:});
byStruct = learnTemplate(images, struct(quiet{:}));
mixed = learnTemplate(images, struct(quiet{:}, 'numElement', 9), 'numElement', 4);
converted = learnTemplate(images, quiet{:}, 'numOrient', uint8(8), 'numElement', int32(4), ...
                          'saturation', single(6), 'likelihoodMode', true);
for r = {byStruct, mixed, converted}
  assert(isequal(r{1}.elements, byPairs.elements) && isequal(r{1}.options, byPairs.options), ...
         'the options given another way learn another template');
end
assert(isa(converted.options.numOrient, 'double'), 'an option kept its class');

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
  o = templateOptions([{'imageSize', scaled{k, 1}}, scaled{k, 2}]);
  got = [o.halfSize o.subsampleStep o.locationShiftLimit];
  assert(isequal(got, scaled{k, 3}), 'imageSize %s: defaults %s instead of %s', mat2str(scaled{k, 1}), ...
         mat2str(got), mat2str(scaled{k, 3}));
end

bad = {
  {'numOrient'},                    'numOrient'
  {'numOrient', '8'},               'numOrient'
  {'numOrient', {8}},               'numOrient'
  {5, 3},                           'option names'
  {'imageSize', [Inf 40]},          'imageSize'
  {'imageSize', [NaN 40]},          'imageSize'
  {'numBucket', 2 ^ 25},            'numBucket'
  {'deformedDrawCount', 1e20},      'deformedDrawCount'
  {'numElement', 1e20},             'numElement'
  {'locationShiftLimit', 2 ^ 21},   'locationShiftLimit'
  {'numOrient', int8(-3)},          'numOrient'
  {'threshold', single(Inf)},       'threshold'
  {'verbose', 2},                   'verbose'
  {'saturation', 1 + 2i},           'saturation'
  {'bogus', 1},                     'bogus'
};
for k = 1:size(bad, 1)
  try
    learnTemplate(images, bad{k, 1}{:});
    err = struct('identifier', '', 'message', '');
  catch err
  end
  assert(strcmp(err.identifier, 'learnTemplate:badOption') && ~isempty(strfind(err.message, bad{k, 2})), ...
         'case %d: got ''%s'': %s', k, err.identifier, err.message);
end
try
  learnTemplate();
  caught = '';
catch err
  caught = err.identifier;
end
assert(strcmp(caught, 'learnTemplate:noImages') && ~isempty(strfind(err.message, 'learnTemplate(')), ...
       'learnTemplate() gives ''%s''', caught);

silent = evalc('learnTemplate(images, quiet{:});');
assert(isempty(silent), 'verbose false printed: %s', silent);
loud = evalc('learnTemplate(images, quiet{:}, ''verbose'', true);');
assert(~isempty(strfind(loud, '0:  (orient')) && ~isempty(strfind(loud, 'Timing:')), ...
       'verbose printed no element lines or timing: %s', loud);
end
