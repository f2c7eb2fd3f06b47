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
%   grayscale images), names; drawScoredImages draws it.
%   The option verbose (default: result.options.verbose) prints progress.
%
%   Errors: scoreImages:badResult when result lacks what is needed; the
%   learnTemplate errors for the images.
%
%   See also LEARNTEMPLATE, DRAWSCOREDIMAGES, READTEMPLATE.

opts = checkTemplate(result, {'elements', 'options'}, 'scoreImages');
verbose = opts.verbose;
if ~isempty(varargin)
  given = templateOptions([{opts}, varargin]);
  verbose = given.verbose;
  if ~isequal(rmfield(given, 'verbose'), rmfield(opts, 'verbose'))
    error('learnTemplate:badOption', 'scoreImages takes the option verbose only; the others are those of the template');
  end
end
opts.verbose = verbose;
[gray, names] = readImages(images, opts.imageSize);
[maps, factors] = frontEndMaps(gray, opts);

e = result.elements;
numImage = numel(gray);
numSelected = numel(e.orient);
scored = struct('score', zeros(numImage, 1), 'orient', zeros(numImage, numSelected), ...
                'x', zeros(numImage, numSelected), 'y', zeros(numImage, numSelected), ...
                'localMax', zeros(numImage, numSelected));
scored.images = gray;
scored.names = names;
shifts = shiftTables(opts);
% Each distinct element is one candidate of the command; its stored maximum
% is kept per image and refreshed as the command refreshes it.
[candidates, ~, which] = unique([e.orient(:) e.x(:) e.y(:)], 'rows');
for i = 1:numImage
  [scored.score(i), found] = replay(maps(i, :), factors, shifts, candidates, which, e.mean, opts);
  scored.orient(i, :) = found(:, 1)';
  scored.x(i, :) = found(:, 2)';
  scored.y(i, :) = found(:, 3)';
  scored.localMax(i, :) = found(:, 4)';
  progressLine(verbose, 'scoring image', i, numImage);
end
score = scored.score;
end

function shifts = shiftTables(opts)
% The command's offsets: step l of orientation o moves (x, y) to the pixel
% nearest l*subsampleStep*(cos, sin) of the angle (3.1415926*o)/numOrient.
L = opts.locationShiftLimit;
d = (-L:L) * opts.subsampleStep;
shifts.x = zeros(opts.numOrient, 2 * L + 1);
shifts.y = zeros(opts.numOrient, 2 * L + 1);
for o = 0:opts.numOrient - 1
  theta = (3.1415926 * o) / opts.numOrient;
  shifts.x(o + 1, :) = floor(d * cos(theta) + 0.5);
  shifts.y(o + 1, :) = floor(d * sin(theta) + 0.5);
end
end

function [score, found] = replay(maps, factors, shifts, candidates, which, means, opts)
% One image: its maps (1-by-numOrient cell), changed here as the command
% changes them. found(k, :) = [orient x y localMax] of element k.
h2 = 2 * opts.halfSize;
reach = h2 + opts.locationShiftLimit * opts.subsampleStep;
numCandidate = size(candidates, 1);
stored = zeros(numCandidate, 4);   % localMax, x, y, orient of each candidate
for c = 1:numCandidate
  stored(c, :) = localMaximum(maps, shifts, candidates(c, :), opts);
end
score = 0;
found = zeros(numel(which), 4);
for k = 1:numel(which)
  v = stored(which(k), 1);
  found(k, :) = stored(which(k), [4 2 3 1]);
  m = means(k);
  if opts.likelihoodMode
    score = score + ((1 - 1 / m) * v - log(m));
  else
    score = score + m * sqrt(v);
  end
  if ~(v > 0)
    continue;
  end
  % Suppression around the image's maximum, in every orientation.
  x = stored(which(k), 2);
  y = stored(which(k), 3);
  orient = stored(which(k), 4);
  rows = max(1, x - h2):min(opts.imageSize(1), x + h2);
  cols = max(1, y - h2):min(opts.imageSize(2), y + h2);
  for o = 1:opts.numOrient
    maps{o}(rows, cols) = maps{o}(rows, cols) .* factors{orient + 1, o}(rows - x + h2 + 1, cols - y + h2 + 1);
  end
  % The candidates the command searches again: on the grid window of the
  % suppression (multiples of the step above its clamped low end, up to
  % its clamped high end), with the stored maximum within 2h of the centre
  % and multiplied by exactly 0.
  inWindow = candidates(:, 2) > max(1, x - reach) & candidates(:, 2) <= min(opts.imageSize(1), x + reach) & ...
             candidates(:, 3) > max(1, y - reach) & candidates(:, 3) <= min(opts.imageSize(2), y + reach);
  dx = stored(:, 2) - x;
  dy = stored(:, 3) - y;
  near = inWindow & abs(dx) <= h2 & abs(dy) <= h2;
  for c = find(near)'
    if factors{orient + 1, stored(c, 4) + 1}(dx(c) + h2 + 1, dy(c) + h2 + 1) == 0
      stored(c, :) = localMaximum(maps, shifts, candidates(c, :), opts);
    end
  end
end
end

function best = localMaximum(maps, shifts, candidate, opts)
% [value x y orient] as the command's search finds it: steps from -L to L,
% turns from -Lo to Lo, the first of equal values wins; capped at
% saturation. Without any value read, the candidate itself.
o = candidate(1);
best = [-1e10 candidate(2) candidate(3) o];
numOrient = opts.numOrient;
for l = 1:size(shifts.x, 2)
  xs = candidate(2) + shifts.x(o + 1, l);
  ys = candidate(3) + shifts.y(o + 1, l);
  if xs < 1 || xs > opts.imageSize(1) || ys < 1 || ys > opts.imageSize(2)
    continue;
  end
  for k = -opts.orientShiftLimit:opts.orientShiftLimit
    turned = o + k;
    if o + k < 0
      turned = o + k + numOrient;
    elseif o + k >= numOrient
      turned = o + k - numOrient;
    end
    v = maps{turned + 1}(xs, ys);
    if v > best(1)
      best = [v xs ys turned];
    end
  end
end
if best(1) > opts.saturation
  best(1) = opts.saturation;
end
end
