function opts = templateOptions(args)
% TEMPLATEOPTIONS  The options of learnTemplate, checked, defaults filled in.
%   opts = templateOptions(args) takes the cell args of what followed the
%   images in a call of learnTemplate: nothing, a scalar struct, name-value
%   pairs, or a struct followed by name-value pairs (the pairs win). It
%   returns a struct with every option, each a double (verbose a logical).
%   Numbers of another numeric class or logical are converted to double;
%   anything else, an unknown name or a value out of range raises
%   learnTemplate:badOption with a message that names the option.
%
%   The element size, the shift limit and the step default in proportion
%   to the smaller side n of imageSize (see help learnTemplate):
%     subsampleStep       max(1, round(n/100))
%     halfSize            max(1, round(n/20))
%     locationShiftLimit  max(1, round(3*n/(80*subsampleStep)))
%   Each is worked out from the options given, so a given subsampleStep
%   changes the default locationShiftLimit, and a given value always wins.

opts = gatherOptions(args);
defaults = struct('numOrient', 16, 'halfSize', [], 'locationShiftLimit', [], ...
                  'subsampleStep', [], 'orientShiftLimit', 1, 'numElement', 30, ...
                  'saturation', 6, 'likelihoodMode', 1, 'threshold', 0.1, ...
                  'numBucket', 100, 'deformedDrawCount', [], 'imageSize', [80 80], ...
                  'inhibitionCutoff', 0.2, 'verbose', true);
given = fieldnames(opts);
for k = 1:numel(given)
  if ~isfield(defaults, given{k})
    error('learnTemplate:badOption', 'unknown option ''%s''', given{k});
  end
  opts.(given{k}) = asDouble(given{k}, opts.(given{k}));
end
names = fieldnames(defaults);
for k = 1:numel(names)
  if ~isfield(opts, names{k}) || isempty(opts.(names{k}))
    opts.(names{k}) = defaults.(names{k});
  end
end
opts = orderfields(opts, defaults);

requireValue('imageSize', numel(opts.imageSize) == 2 && all(isfinite(opts.imageSize)) && ...
             all(opts.imageSize == round(opts.imageSize)) && all(opts.imageSize >= 1) && ...
             prod(opts.imageSize) <= intmax('int32'), 'two whole numbers, rows and columns');
opts.imageSize = opts.imageSize(:)';
n = min(opts.imageSize);
if isempty(opts.subsampleStep)
  opts.subsampleStep = max(1, round(n / 100));
end
if isempty(opts.halfSize)
  opts.halfSize = max(1, round(n / 20));
end
requireIntegers(opts, {'subsampleStep'}, 1, intmax('int32'));
if isempty(opts.locationShiftLimit)
  opts.locationShiftLimit = max(1, round(3 * n / (80 * opts.subsampleStep)));
end
if isempty(opts.deformedDrawCount)
  opts.deformedDrawCount = opts.numElement;
end

% The upper limits are those of the command's 32-bit arithmetic and tables.
requireIntegers(opts, {'numOrient'}, 1, 46340);
requireIntegers(opts, {'halfSize'}, 1, 23169);
requireIntegers(opts, {'numElement'}, 1, intmax('int32'));
requireIntegers(opts, {'numBucket'}, 1, 2 ^ 24);
requireIntegers(opts, {'locationShiftLimit'}, 0, 2 ^ 20);
requireIntegers(opts, {'orientShiftLimit', 'deformedDrawCount'}, 0, intmax('int32'));
requireValue('likelihoodMode', isscalar(opts.likelihoodMode) && any(opts.likelihoodMode == [0 1]), '0 or 1');
requireValue('verbose', isscalar(opts.verbose) && any(opts.verbose == [0 1]), 'true or false');
opts.verbose = logical(opts.verbose);
requireValue('saturation', isRealScalar(opts.saturation) && opts.saturation > 0, 'a positive number');
top = opts.saturation;
if opts.likelihoodMode == 0
  top = sqrt(opts.saturation);
end
% With a threshold of 0 or below, Tavrin1 keeps candidates that score
% nothing, down to positions off its candidate grid, and may select them.
requireValue('threshold', isRealScalar(opts.threshold) && opts.threshold > 0 && opts.threshold < top, ...
             sprintf('a number above 0 and below %g, the top of the score range', top));
requireValue('inhibitionCutoff', isRealScalar(opts.inhibitionCutoff) && ...
             opts.inhibitionCutoff >= 0 && opts.inhibitionCutoff < 1, 'a number in [0, 1)');
% Each orientation must be searched at most once around an element.
requireValue('orientShiftLimit', 2 * opts.orientShiftLimit + 1 <= opts.numOrient, ...
             'at most (numOrient-1)/2');
% Tavrin1 places candidates on multiples of subsampleStep, from grid index
% floor((h+1)/s)+1+L up to floor((size-h)/s)-1-L; at least one must remain.
h = opts.halfSize;
s = opts.subsampleStep;
L = opts.locationShiftLimit;
smallest = h + s * (floor((h + 1) / s) + 2 + 2 * L);
requireValue('imageSize', all(opts.imageSize >= smallest), ...
             sprintf('at least %d by %d for halfSize %d, subsampleStep %d and locationShiftLimit %d', ...
                     smallest, smallest, h, s, L));
end

function opts = gatherOptions(args)
opts = struct();
first = 1;
if ~isempty(args) && isstruct(args{1})
  opts = args{1};
  first = 2;
  if ~isscalar(opts)
    error('learnTemplate:badOption', 'the options must be a scalar struct');
  end
end
pairs = args(first:end);
if mod(numel(pairs), 2) ~= 0
  last = '';
  if ischar(pairs{end})
    last = sprintf(' (%s)', pairs{end});
  end
  error('learnTemplate:badOption', 'options come as a struct or as name-value pairs; the last option%s has no value', last);
end
for k = 1:2:numel(pairs)
  name = pairs{k};
  if isa(name, 'string') && isscalar(name)
    name = char(name);
  end
  if ~ischar(name) || size(name, 1) ~= 1
    error('learnTemplate:badOption', 'option names must be text; argument %d is not', first + k);
  end
  opts.(name) = pairs{k + 1};
end
end

function v = asDouble(name, v)
if islogical(v) || (isnumeric(v) && ~isa(v, 'double'))
  v = double(v);
end
if ~isa(v, 'double') || ~isreal(v) || issparse(v) || (~isscalar(v) && ~strcmp(name, 'imageSize'))
  error('learnTemplate:badOption', 'option %s must be a real number', name);
end
end

function requireIntegers(opts, names, lowest, highest)
for k = 1:numel(names)
  v = opts.(names{k});
  requireValue(names{k}, isRealScalar(v) && v == round(v) && v >= lowest && v <= highest, ...
               sprintf('a whole number from %d to %d', lowest, highest));
end
end

function requireValue(name, ok, expected)
if ~ok
  error('learnTemplate:badOption', 'option %s must be %s', name, expected);
end
end

function ok = isRealScalar(v)
ok = isscalar(v) && isfinite(v);
end
