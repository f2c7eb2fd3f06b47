function [score, scored] = scoreImages(result, images, varargin)
% SCOREIMAGES  Scores new images with a learned template.
%   score = scoreImages(result, images)
%   [score, scored] = scoreImages(result, images, 'verbose', false)
%
%   result is what learnTemplate or readTemplate returns; images is any
%   form that learnTemplate takes (a folder, a file name, a cell of images
%   or file names). The images go through the same front end with the
%   options stored in result, and score(i) is the score that the learner
%   gives a training image: on the training images themselves it equals
%   result.imageScore bit for bit, in both score modes.
%
%   The elements are replayed in their order on each image's own maps, as
%   Tavrin1 does for a training image. For element k (orientation o,
%   position x, y, mean m):
%     1. v is the local maximum at the element: the largest response over
%        the shifts -L..L along the shift direction of o (steps of
%        subsampleStep pixels) and the turns -Lo..Lo (cyclic), capped at
%        saturation. As in the command, v is the value stored when it was
%        last searched: it is searched again only after a suppression that
%        multiplied the response at its maximum by exactly 0.
%     2. score += (1 - 1/m)*v - log(m)  (likelihood mode)
%        score += m*sqrt(v)             (square-root mode)
%     3. if v > 0, the image's maps are multiplied by the factor maps
%        around the place where v was found, so that later elements see
%        this suppression, and the stored maxima it wiped out are searched
%        again.
%   Per image this reads about numElement*(shifts*turns + one suppression
%   window) values; the selection is not run again.
%
%   scored is a struct with numImage-by-numSelected fields orient, x, y
%   (where image i found element k: orientation from 0, row and column
%   from 1) and localMax (v above), and score, images (the resized
%   grayscale images), names and timing (seconds per stage);
%   drawScoredImages draws it. The option verbose (default:
%   result.options.verbose) prints progress and the time of each stage.
%
%   Errors: scoreImages:badResult when result lacks what is needed; the
%   learnTemplate errors for the images.
%
%   See also LEARNTEMPLATE, DRAWSCOREDIMAGES, READTEMPLATE.

opts = checkTemplate(result, {'elements', 'options'}, 'scoreImages');
if ~isempty(varargin)
  given = tavrinCore('options', opts, varargin{:});
  if ~isequal(rmfield(given, 'verbose'), rmfield(opts, 'verbose'))
    error('learnTemplate:badOption', 'scoreImages takes the option verbose only; the others are those of the template');
  end
  opts.verbose = given.verbose;
end
verbose = opts.verbose;
started = tic;
[gray, names] = tavrinCore('readImages', images, opts);
timing.read = toc(started);
stage = tic;
[maps, factors] = tavrinCore('frontEndMaps', gray, opts);
timing.filter = toc(stage);
stage = tic;

e = result.elements;
numImage = numel(gray);
numSelected = numel(e.orient);
scored = struct('score', zeros(numImage, 1), 'orient', zeros(numImage, numSelected), ...
                'x', zeros(numImage, numSelected), 'y', zeros(numImage, numSelected), ...
                'localMax', zeros(numImage, numSelected));
scored.images = gray;
scored.names = names;
for i = 1:numImage
  [scored.score(i), found] = replayElements(maps(i, :), factors, e, opts);
  scored.orient(i, :) = found(:, 1)';
  scored.x(i, :) = found(:, 2)';
  scored.y(i, :) = found(:, 3)';
  scored.localMax(i, :) = found(:, 4)';
  progressLine(verbose, 'scoring image', i, numImage);
end
timing.score = toc(stage);
timing.total = toc(started);
timingLine(verbose, timing);
scored.timing = timing;
score = scored.score;
end
