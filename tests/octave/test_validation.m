function test_validation()
% Bad calls of Tavrin1, one per rule: each is refused with its documented
% identifier, the message names the argument at fault, and every array
% passed keeps its exact contents. Shared data comes the ways Octave makes
% it: b = a, and repmat of a cell; compact storage the ways Octave keeps it:
% a range, a diagonal and a permutation matrix.
cases = {
  '25 inputs',            @(a) a(1:25),                                   'Tavrin1:nrhs',          {'26'}
  '27 inputs',            @(a) [a, a(9)],                                 'Tavrin1:nrhs',          {'got 27'}
  'single scalar',        @(a) put(a, 1, single(2)),                      'Tavrin1:notRealDouble', {'argument 1 (numImage)'}
  'logical flag',         @(a) put(a, 23, true),                          'Tavrin1:notRealDouble', {'argument 23 (likelihoodMode)'}
  'char vector',          @(a) put(a, 8, 'ab'),                           'Tavrin1:notRealDouble', {'argument 8 (selectedOrient)'}
  'complex vector',       @(a) put(a, 9, complex(zeros(2, 1))),           'Tavrin1:notRealDouble', {'argument 9 (selectedX)'}
  'sparse sketch',        @(a) put(a, 13, sparse(zeros(10, 12))),         'Tavrin1:notRealDouble', {'argument 13 (templateSketch)'}
  'int32 map',            @(a) putElement(a, 3, 2, int32(zeros(10, 12))), 'Tavrin1:notRealDouble', {'argument 3 (responseMaps), element {2,1}'}
  'two-element scalar',   @(a) put(a, 5, [1 1]),                          'Tavrin1:notScalar',     {'argument 5 (halfSize)'}
  'empty scalar',         @(a) put(a, 20, []),                            'Tavrin1:notScalar',     {'argument 20 (saturation)'}
  'NaN threshold',        @(a) put(a, 24, NaN),                           'Tavrin1:notFinite',     {'argument 24 (threshold)'}
  'infinite count',       @(a) put(a, 18, Inf),                           'Tavrin1:notFinite',     {'argument 18 (numElement)'}
  'count beyond int',     @(a) put(a, 18, 3e9),                           'Tavrin1:outOfRange',    {'argument 18 (numElement)'}
  'numImage 0',           @(a) put(a, 1, 0),                              'Tavrin1:outOfRange',    {'argument 1 (numImage)'}
  'numOrient 0',          @(a) put(a, 2, 0),                              'Tavrin1:outOfRange',    {'argument 2 (numOrient)'}
  'halfSize -1',          @(a) put(a, 5, -1),                             'Tavrin1:outOfRange',    {'argument 5 (halfSize)'}
  'sizeX 0',              @(a) put(a, 6, 0),                              'Tavrin1:outOfRange',    {'argument 6 (sizeX)'}
  'locationShiftLimit -1', @(a) put(a, 15, -1),                           'Tavrin1:outOfRange',    {'argument 15 (locationShiftLimit)'}
  'orientShiftLimit -1',  @(a) put(a, 16, -1),                            'Tavrin1:outOfRange',    {'argument 16 (orientShiftLimit)'}
  'orientShiftLimit 3',   @(a) put(a, 16, 3),                             'Tavrin1:outOfRange',    {'argument 16 (orientShiftLimit)'}
  'subsampleStep 0',      @(a) put(a, 17, 0),                             'Tavrin1:outOfRange',    {'argument 17 (subsampleStep)'}
  'numBucket 0',          @(a) put(a, 25, 0),                             'Tavrin1:outOfRange',    {'argument 25 (numBucket)'}
  'saturation -1, roots', @(a) put(put(a, 23, 0), 20, -1),                'Tavrin1:outOfRange',    {'argument 20 (saturation)'}
  'threshold 6',          @(a) put(a, 24, 6),                             'Tavrin1:outOfRange',    {'argument 24 (threshold)'}
  'maps beyond int',      @(a) put(put(a, 6, 5e4), 7, 5e4),               'Tavrin1:outOfRange',    {'argument 7 (sizeY)'}
  'symbols not a cell',   @(a) put(a, 12, zeros(3)),                      'Tavrin1:notCell',       {'argument 12 (symbolMaps)'}
  'maps with 3 rows',     @(a) put(a, 3, [a{3}; a{3}(1, :)]),             'Tavrin1:cellShape',     {'argument 3 (responseMaps)', '3-by-2'}
  'factors in 3-D',       @(a) put(a, 4, cat(3, a{4}, a{4})),             'Tavrin1:cellShape',     {'argument 4 (inhibitionMaps)'}
  'range vector',         @(a) put(a, 8, 0:1),                            'Tavrin1:notWritable',   {'argument 8 (selectedOrient)', 'range'}
  'range scores',         @(a) put(a, 21, 0:1),                           'Tavrin1:notWritable',   {'argument 21 (imageScore)'}
  'diagonal sketch',      @(a) put(a, 13, eye(10, 12) * 0),               'Tavrin1:notWritable',   {'argument 13 (templateSketch)', 'diagonal'}
  'permutation map',      @(a) putElement(a, 3, 2, eye(12)(:, [2 1 3:12])), 'Tavrin1:notWritable', {'argument 3 (responseMaps), element {2,1}'}
  'diagonal step sketch', @(a) putElement(a, 19, 2, eye(10, 12) * 2),     'Tavrin1:notWritable',   {'argument 19 (stepSketches), element {1,2}'}
  'one image sketch',     @(a) put(a, 14, {zeros(10, 12)}),               'Tavrin1:cellSize',      {'argument 14 (imageSketches)'}
  'unset step sketch',    @(a) put(a, 19, {zeros(10, 12), []}),           'Tavrin1:tooFewElements', {'argument 19 (stepSketches), element {1,2}'}
  'small map',            @(a) putElement(a, 3, 4, zeros(10, 11)),        'Tavrin1:tooFewElements', {'argument 3 (responseMaps), element {2,2}', '120'}
  'small symbol',         @(a) putElement(a, 12, 2, zeros(2)),            'Tavrin1:tooFewElements', {'argument 12 (symbolMaps), element {1,2}'}
  'short vector',         @(a) put(a, 11, zeros(1, 1)),                   'Tavrin1:tooFewElements', {'argument 11 (selectedMean)'}
  'b = a',                @(a) put(a, 10, a{9}),                          'Tavrin1:sharedMemory',  {'argument 9 (selectedX)', 'argument 10 (selectedY)'}
  'repmat sketches',      @(a) put(a, 14, repmat({zeros(10, 12)}, 1, 2)), 'Tavrin1:sharedMemory',  {'argument 14 (imageSketches), element {1,1}', 'element {1,2}'}
  'symbol = template',    @(a) putElement(a, 12, 1, a{13}),               'Tavrin1:sharedMemory',  {'argument 13 (templateSketch)', 'argument 12 (symbolMaps), element {1,1}'}
  'step sketch = map',    @(a) putElement(a, 19, 1, a{3}{2, 2}),          'Tavrin1:sharedMemory',  {'argument 3 (responseMaps), element {2,2}', 'argument 19 (stepSketches)'}
};
for k = 1:rows(cases)
  [rule, spoil, id, named] = cases{k, :};
  args = spoil(soundArgs());
  before = freshCopy(args);
  refused = false;
  try
    Tavrin1(args{:});
  catch err
    refused = true;
    assert(strcmp(err.identifier, id), '%s: identifier %s, expected %s (%s)', rule, err.identifier, id, err.message);
    for j = 1:numel(named)
      assert(~isempty(strfind(err.message, named{j})), '%s: message "%s" does not name %s', rule, err.message, named{j});
    end
  end
  assert(refused, '%s: not refused', rule);
  assert(isequaln(args, before), '%s: an argument was changed', rule);
  assert(isempty(strfind(err.message, 'Tavrin1: Tavrin1')), '%s: the prefix is repeated: %s', rule, err.message);
end

% Asking for an output is refused before anything is read or written, so
% that a retry cannot apply the call twice.
args = soundArgs();
before = freshCopy(args);
try
  r = Tavrin1(args{:});
  error('an output was not refused');
catch err
  assert(strcmp(err.identifier, 'Tavrin1:nlhs'), 'output: identifier %s (%s)', err.identifier, err.message);
end
assert(isequaln(args, before), 'output: an argument was changed');

% The same arrays, unspoiled, are accepted and written: the comparison above
% would see a change. Read-only maps may share their data.
args = soundArgs();
args{4} = repmat({zeros(5) + 0.5}, 2, 2);
args{12}{2} = args{12}{1};
% A lazy index (from sort or find) is written in place like a full array,
% and a compact form is fine where nothing is written.
[~, args{9}] = sort([2; 1]);
args{5} = 1:1;
args{4}{1} = eye(5) * 0.5;
before = freshCopy(args);
evalc('Tavrin1(args{:})');
assert(~isequaln(args{3}, before{3}) && ~isequaln(args{8}, before{8}), 'the sound call changed nothing');
assert(~isequaln(args{9}, before{9}), 'the lazy index kept its values');
end

function args = soundArgs()
% Two images, two orientations, h = 1, 10-by-12 maps, two elements. Every
% array is made by its own call, so no two share data.
numImage = 2; numOrient = 2; sx = 10; sy = 12; n = 2;
maps = cell(numImage, numOrient);
[x, y] = ndgrid(1:sx, 1:sy);
for i = 1:numImage
  for o = 1:numOrient
    maps{i, o} = 1 + mod(7 * x + 3 * y + i + o, 5);
  end
end
factors = cell(numOrient, numOrient);
for j = 1:numel(factors)
  factors{j} = zeros(5) + 0.5;
end
symbols = {zeros(3) + 1, zeros(3) + 2};
args = {numImage, numOrient, maps, factors, 1, sx, sy, zeros(n, 1), zeros(n, 1), ...
        zeros(n, 1), zeros(n, 1), symbols, zeros(sx, sy), blank(numImage, sx, sy), ...
        1, 1, 1, n, blank(n, sx, sy), 6, zeros(numImage, 1), zeros(n, 1), 1, 0.1, 5, 1};
end

function c = blank(count, sx, sy)
c = cell(1, count);
for k = 1:count
  c{k} = zeros(sx, sy);
end
end

function a = put(a, k, value)
a{k} = value;
end

function a = putElement(a, k, e, value)
a{k}{e} = value;
end

function copy = freshCopy(value)
% A copy with data of its own: arithmetic makes a new array, where
% assignment would share the data that Tavrin1 may write.
if iscell(value)
  copy = cellfun(@freshCopy, value, 'UniformOutput', false);
else
  copy = value + 0;
end
end
