function test_core_command
% tavrinCore only converts: learnTemplate through it gives what Tavrin1
% gives on the maps of tavrinCore('frontEndMaps') bit for bit, in the
% documented shapes, and the same bytes at any thread count. A quiet run
% that runs out of candidates keeps its warning for lastwarn and prints
% nothing. Calls that are not operations are refused.
[x, y] = ndgrid(1:40, 1:44);
images = cell(1, 3);
for i = 1:3
  images{i} = 1 - 0.7 * (abs(abs(x - 20 - i) + abs(y - 22) - 10) < 1.5) + 0.02 * mod(x .* y + i, 5);
end
images{2} = uint8(255 * images{2});   % scaled by 255 in the core
opts = {'numOrient', 8, 'numElement', 6, 'verbose', false};
result = learnTemplate(images, opts{:});

fields = {'elements', 'templateSketch', 'imageSketches', 'stepSketches', 'imageScore', 'images', 'names', ...
          'options', 'timing'};
e = result.elements;
numSelected = numel(e.orient);
assert(isequal(fieldnames(result)', fields), 'the result has the fields %s', strjoin(fieldnames(result)', ' '));
assert(isequal(fieldnames(e)', {'orient', 'x', 'y', 'mean', 'gain'}) && ...
       all(structfun(@(v) isequal(size(v), [numSelected 1]), e)), 'the elements are not column vectors');
assert(isequal(size(result.imageSketches), [1 3]) && isequal(size(result.stepSketches), [1 numSelected]) && ...
       isequal(size(result.imageScore), [3 1]) && isequal(size(result.images), [1 3]) && ...
       isequal(result.names, {'image 1', 'image 2', 'image 3'}), 'a result field has the wrong shape');
assert(isequal(result.options.imageSize, [40 44]) && isequal(size(result.templateSketch), [40 44]), ...
       'the images did not keep their common size');
assert(isequal(fieldnames(result.timing)', {'read', 'filter', 'select', 'total'}), 'the timing fields differ');

[maps, factors, symbols] = tavrinCore('frontEndMaps', images, opts{:});
assert(isequal(size(maps), [3 8]) && isequal(size(factors), [8 8]) && isequal(size(symbols), [1 8]), ...
       'the maps are not numImage-by-numOrient, numOrient-by-numOrient and 1-by-numOrient');
direct = selectOnMaps(maps, factors, symbols, result.options);
for name = {'elements', 'templateSketch', 'imageSketches', 'stepSketches', 'imageScore'}
  assert(isequal(direct.(name{1}), result.(name{1})), 'Tavrin1 on the maps gives another %s', name{1});
end
[gray, names, resolved] = tavrinCore('readImages', images, opts{:});
assert(isequal(gray, result.images) && isequal(names, result.names) && isequal(resolved, result.options), ...
       'readImages gives other images, names or options than learnTemplate used');

old = getenv('TAVRIN_THREADS');
restore = onCleanup(@() setenv('TAVRIN_THREADS', old));
for threads = {'1', '3'}
  setenv('TAVRIN_THREADS', threads{1});
  again = learnTemplate(images, opts{:});
  assert(isequal(rmfield(again, 'timing'), rmfield(result, 'timing')), '%s threads give another result', threads{1});
end

lastwarn('');
lines = {ones(40), ones(40)};
lines{1}(20, 10:30) = 0;
lines{2}(21, 10:30) = 0;
printed = evalc('few = learnTemplate(lines, ''numElement'', 20, ''threshold'', 3, ''verbose'', false);');
[~, id] = lastwarn();
assert(isempty(printed) && strcmp(id, 'Tavrin1:candidatesExhausted') && numel(few.elements.x) > 0 && ...
       numel(few.elements.x) < 20 && numel(few.stepSketches) == numel(few.elements.x), ...
       'a quiet run out of candidates printed ''%s'', warned ''%s'', kept %d elements', printed, id, ...
       numel(few.elements.x));

bad = {
  {},                      'name an operation'
  {42},                    'name an operation'
  {'learn'},               '''learn''; the operations are learnTemplate'
};
for k = 1:size(bad, 1)
  try
    tavrinCore(bad{k, 1}{:});
    err = struct('identifier', '', 'message', '');
  catch err
  end
  assert(strcmp(err.identifier, 'tavrinCore:badCall') && ~isempty(strfind(err.message, bad{k, 2})), ...
         'call %d: ''%s'': %s', k, err.identifier, err.message);
end
assertError(@() twoOutputs(), 'tavrinCore:badCall');
clear('tavrinCore');   % gives the kept work memory back; the command loads again
assert(isequal(rmfield(learnTemplate(images, opts{:}), 'timing'), rmfield(result, 'timing')), ...
       'after clear tavrinCore the run differs');
end

function twoOutputs()
[a, b] = tavrinCore('options'); %#ok<ASGLU>
end
