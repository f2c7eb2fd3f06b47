function result = learnTemplate(images, opts)
% LEARNTEMPLATE  Learns the template shared by a set of images with Tavrin1.
%   result = learnTemplate(images)
%   result = learnTemplate(images, opts)
%
%   images is one of
%     - a cell array of images: grayscale or RGB matrices of any numeric
%       class or logical (integer classes are scaled by their largest
%       value), or file names, or a mix of both;
%     - the name of a folder: every .png, .jpg, .jpeg, .bmp, .tif, .tiff,
%       .gif, .pgm, .ppm or .pbm file in it, in the order of their names;
%     - the name of one image file.
%   Every image is turned to grayscale and resized to opts.imageSize. The
%   filters of gaborBank give the response maps (filterResponses), the
%   inhibition factor maps (inhibitionFactors) and the symbols
%   (elementSymbols); all 26 inputs of Tavrin1 are then made as new arrays
%   of their own, and Tavrin1 selects the elements.
%
%   opts is a struct; a missing field takes its default:
%     numOrient           16    orientations, at angles o*pi/numOrient
%     halfSize            4     half size of an element (filters and
%                               symbols are 2*halfSize+1 pixels square)
%     locationShiftLimit  3     an image may move an element by this many
%                               steps across its edge ...
%     subsampleStep       1     ... of this many pixels; also the spacing
%                               of the candidate positions
%     orientShiftLimit    1     ... and turn it by this many orientations
%     numElement          30    elements to select
%     saturation          6     responses are squashed into [0, saturation)
%     likelihoodMode      1     1: log-likelihood scores, 0: square roots
%     threshold           0.1   candidates whose mean score falls below
%                               it are dropped; above 0 and below
%                               saturation (below sqrt(saturation) when
%                               likelihoodMode is 0)
%     numBucket           100   score buckets of the selection
%     deformedDrawCount   numElement  the first this many elements are
%                               drawn into the image sketches where each
%                               image found them, the rest where the
%                               template has them
%     imageSize           [80 80]  rows and columns every image is resized
%                               to; large enough for the candidate grid
%     inhibitionCutoff    0.2   a selected element suppresses the responses
%                               whose filters correlate with its own above
%                               this value (0 <= cutoff < 1)
%
%   result is a struct with fields
%     elements        struct of column vectors, one row per selected
%                     element: orient (0-based), x (row), y (column), mean
%                     (mean pooled score) and gain
%     templateSketch  the template drawn with the symbols, imageSize
%     imageSketches   1-by-numImage cell: the template as each image
%                     deforms it
%     stepSketches    1-by-numSelected cell: sketch k holds elements k..end
%     imageScore      numImage-by-1 score of each image under the template
%     images          1-by-numImage cell of the resized grayscale images
%     names           1-by-numImage cell: file name of each image, or
%                     'image k' for an image passed as a matrix
%     options         the options used, defaults filled in
%   When Tavrin1 runs out of candidates before numElement elements (it
%   warns with id Tavrin1:candidatesExhausted), elements and stepSketches
%   hold only the elements it selected.
%
%   Errors:
%     learnTemplate:badInput        images is not a cell, folder or file name
%     learnTemplate:noImages        no image is given, or the folder holds none
%     learnTemplate:unreadableFile  a file is missing or is not an image
%     learnTemplate:badImage        an entry is not a 2-D grayscale or RGB
%                                   image of finite real values, at least 2x2
%     learnTemplate:badOption       an unknown option, or a value out of range
%
%   Example:
%     result = learnTemplate(fullfile(fileparts(which('learnTemplate')), 'data'));
%     writeTemplatePictures(result, 'out');
%
%   See also TAVRIN1, WRITETEMPLATEPICTURES, TAVRINDEMO.

if nargin < 2
  opts = struct();
end
opts = completeOptions(opts);
[gray, names] = readImages(images, opts.imageSize);

numImage = numel(gray);
n = opts.numElement;
sizeX = opts.imageSize(1);
sizeY = opts.imageSize(2);
bank = gaborBank(opts.numOrient, opts.halfSize);
responseMaps = filterResponses(gray, bank, opts.saturation);
inhibitionMaps = inhibitionFactors(bank, opts.inhibitionCutoff);
symbolMaps = elementSymbols(opts.numOrient, opts.halfSize);
% Tavrin1 writes into these arrays in place: each one gets its own zeros().
selectedOrient = zeros(n, 1);
selectedX = zeros(n, 1);
selectedY = zeros(n, 1);
selectedMean = zeros(n, 1);
selectedGain = zeros(n, 1);
imageScore = zeros(numImage, 1);
templateSketch = zeros(sizeX, sizeY);
imageSketches = blankMaps(numImage, sizeX, sizeY);
stepSketches = blankMaps(n, sizeX, sizeY);

Tavrin1(numImage, opts.numOrient, responseMaps, inhibitionMaps, opts.halfSize, ...
        sizeX, sizeY, selectedOrient, selectedX, selectedY, selectedMean, ...
        symbolMaps, templateSketch, imageSketches, opts.locationShiftLimit, ...
        opts.orientShiftLimit, opts.subsampleStep, n, stepSketches, ...
        opts.saturation, imageScore, selectedGain, opts.likelihoodMode, ...
        opts.threshold, opts.numBucket, opts.deformedDrawCount);

selected = ~isnan(selectedOrient);
result.elements = struct('orient', selectedOrient(selected), 'x', selectedX(selected), ...
                         'y', selectedY(selected), 'mean', selectedMean(selected), ...
                         'gain', selectedGain(selected));
result.templateSketch = templateSketch;
result.imageSketches = imageSketches;
result.stepSketches = stepSketches(selected);
result.imageScore = imageScore;
result.images = gray;
result.names = names;
result.options = opts;
end

function maps = blankMaps(count, sizeX, sizeY)
% A cell of zero maps, each made by its own call so that none shares data.
maps = cell(1, count);
for k = 1:count
  maps{k} = zeros(sizeX, sizeY);
end
end

function opts = completeOptions(opts)
defaults = struct('numOrient', 16, 'halfSize', 4, 'locationShiftLimit', 3, ...
                  'subsampleStep', 1, 'orientShiftLimit', 1, 'numElement', 30, ...
                  'saturation', 6, 'likelihoodMode', 1, 'threshold', 0.1, ...
                  'numBucket', 100, 'deformedDrawCount', [], 'imageSize', [80 80], ...
                  'inhibitionCutoff', 0.2);
if ~isstruct(opts) || ~isscalar(opts)
  error('learnTemplate:badOption', 'opts must be a scalar struct');
end
given = fieldnames(opts);
for k = 1:numel(given)
  if ~isfield(defaults, given{k})
    error('learnTemplate:badOption', 'unknown option ''%s''', given{k});
  end
end
names = fieldnames(defaults);
for k = 1:numel(names)
  if ~isfield(opts, names{k})
    opts.(names{k}) = defaults.(names{k});
  end
end
if isempty(opts.deformedDrawCount)
  opts.deformedDrawCount = opts.numElement;
end

requireIntegers(opts, {'numOrient', 'halfSize', 'subsampleStep', 'numElement', 'numBucket'}, 1);
requireIntegers(opts, {'locationShiftLimit', 'orientShiftLimit', 'deformedDrawCount'}, 0);
requireValue('likelihoodMode', isequal(opts.likelihoodMode, 0) || isequal(opts.likelihoodMode, 1), ...
             '0 or 1');
opts.likelihoodMode = double(opts.likelihoodMode);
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
requireValue('imageSize', isnumeric(opts.imageSize) && numel(opts.imageSize) == 2 && ...
             all(opts.imageSize == round(opts.imageSize)) && all(opts.imageSize >= smallest), ...
             sprintf('two whole numbers of at least %d for these halfSize, subsampleStep and locationShiftLimit', smallest));
opts.imageSize = double(opts.imageSize(:)');
end

function requireIntegers(opts, names, lowest)
for k = 1:numel(names)
  v = opts.(names{k});
  requireValue(names{k}, isRealScalar(v) && v == round(v) && v >= lowest, ...
               sprintf('a whole number of at least %d', lowest));
end
end

function requireValue(name, ok, expected)
if ~ok
  error('learnTemplate:badOption', 'option %s must be %s', name, expected);
end
end

function ok = isRealScalar(v)
ok = isnumeric(v) && isscalar(v) && isreal(v) && isfinite(v);
end

function [gray, names] = readImages(images, imageSize)
if ischar(images) || isa(images, 'string')
  images = char(images);
  if exist(images, 'dir')
    images = imageFilesIn(images);
  else
    images = {images};
  end
elseif ~iscell(images)
  error('learnTemplate:badInput', 'images must be a cell array of images or file names, or a folder name');
end
if isempty(images)
  error('learnTemplate:noImages', 'no images were given');
end
gray = cell(1, numel(images));
names = cell(1, numel(images));
for k = 1:numel(images)
  entry = images{k};
  if ischar(entry) || isa(entry, 'string')
    names{k} = char(entry);
    entry = readImageFile(names{k});
  else
    names{k} = sprintf('image %d', k);
  end
  gray{k} = resizeImage(toGray(entry, names{k}), imageSize);
end
end

function files = imageFilesIn(folder)
extensions = {'.png', '.jpg', '.jpeg', '.bmp', '.tif', '.tiff', '.gif', '.pgm', '.ppm', '.pbm'};
listing = dir(folder);
files = {};
for k = 1:numel(listing)
  [~, ~, ext] = fileparts(listing(k).name);
  if ~listing(k).isdir && any(strcmpi(ext, extensions))
    files{end + 1} = fullfile(folder, listing(k).name); %#ok<AGROW>
  end
end
if isempty(files)
  error('learnTemplate:noImages', 'the folder %s holds no image files', folder);
end
files = sort(files);
end

function img = readImageFile(file)
if ~exist(file, 'file')
  error('learnTemplate:unreadableFile', 'no such file or folder: %s', file);
end
try
  [img, map] = imread(file);
catch err
  error('learnTemplate:unreadableFile', 'cannot read %s as an image: %s', file, err.message);
end
if ~isempty(map)
  % An indexed image: look its pixels up in the colour map (indices of
  % integer or logical class count from 0, those of class double from 1).
  index = double(img) + ~isfloat(img);
  img = reshape(map(index, :), [size(index) size(map, 2)]);
end
end

function img = toGray(img, name)
kinds = (isnumeric(img) || islogical(img)) && ~isempty(img) && ndims(img) <= 3;
if kinds
  kinds = any(size(img, 3) == [1 3]) && size(img, 1) >= 2 && size(img, 2) >= 2 && isreal(img);
end
if ~kinds
  error('learnTemplate:badImage', '%s is not a grayscale or RGB image of at least 2x2 pixels', name);
end
if isinteger(img)
  img = double(img) / double(intmax(class(img)));
else
  img = double(img);
end
if ~all(isfinite(img(:)))
  error('learnTemplate:badImage', '%s holds values that are not finite', name);
end
if size(img, 3) == 3
  % Luma weights of ITU-R BT.601; they sum to 1, so white stays white.
  img = 0.299 * img(:, :, 1) + 0.587 * img(:, :, 2) + 0.114 * img(:, :, 3);
end
end
