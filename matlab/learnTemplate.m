function result = learnTemplate(images, varargin)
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

if nargin < 1
  error('learnTemplate:noImages', ['learnTemplate needs images: a folder, a file name or a cell array ' ...
                                   'of images, e.g. learnTemplate(''my/images'', ''numElement'', 40)']);
end
opts = templateOptions(varargin);
if exist('Tavrin1') ~= 3 %#ok<EXIST>
  Tavrin1();   % the help file: it says how to build the command
end
started = tic;
[gray, names] = readImages(images, opts.imageSize);
timing.read = toc(started);

numImage = numel(gray);
n = opts.numElement;
sizeX = opts.imageSize(1);
sizeY = opts.imageSize(2);
stage = tic;
[responseMaps, inhibitionMaps, symbolMaps] = frontEndMaps(gray, opts);
timing.filter = toc(stage);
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

stage = tic;
call = ['Tavrin1(numImage, opts.numOrient, responseMaps, inhibitionMaps, opts.halfSize, ' ...
        'sizeX, sizeY, selectedOrient, selectedX, selectedY, selectedMean, symbolMaps, ' ...
        'templateSketch, imageSketches, opts.locationShiftLimit, opts.orientShiftLimit, ' ...
        'opts.subsampleStep, n, stepSketches, opts.saturation, imageScore, selectedGain, ' ...
        'opts.likelihoodMode, opts.threshold, opts.numBucket, opts.deformedDrawCount);'];
if opts.verbose
  eval(call);
else
  % The command prints through mexPrintf; evalc keeps its lines (and its
  % warning, which lastwarn still returns) off the screen.
  evalc(call);
end
timing.select = toc(stage);
timing.total = toc(started);
if opts.verbose
  fprintf('Timing: reading %.2f s, filtering %.2f s, selection %.2f s, total %.2f s\n', ...
          timing.read, timing.filter, timing.select, timing.total);
end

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
result.timing = timing;
end

function maps = blankMaps(count, sizeX, sizeY)
% A cell of zero maps, each made by its own call so that none shares data.
maps = cell(1, count);
for k = 1:count
  maps{k} = zeros(sizeX, sizeY);
end
end
