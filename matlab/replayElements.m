function [score, found] = replayElements(maps, factors, elements, opts)
% REPLAYELEMENTS  The score of one image under a template, as Tavrin1 gives it.
%   [score, found] = replayElements(maps, factors, elements, opts) takes
%   the response maps of one image (a 1-by-numOrient cell), the factor maps
%   (numOrient-by-numOrient), the elements of a template (orient, x, y,
%   mean) and its options, and replays the elements in their order as the
%   command does for each image (see scoreImages). found(k, :) is
%   [orient x y localMax] of element k in this image. The maps are changed
%   in this function's own copy only.
shifts = shiftTables(opts);
maps = cat(3, maps{:});   % rows, columns, orientations
% Each distinct element is one candidate of the command; its stored maximum
% is kept and searched again where the command searches it again.
[candidates, ~, which] = unique([elements.orient(:) elements.x(:) elements.y(:)], 'rows');
means = elements.mean;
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
  around = cat(3, factors{orient + 1, :});
  maps(rows, cols, :) = maps(rows, cols, :) .* around(rows - x + h2 + 1, cols - y + h2 + 1, :);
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

function best = localMaximum(maps, shifts, candidate, opts)
% [value x y orient] as the command's search finds it: steps from -L to L,
% turns from -Lo to Lo, the first value greater than all before it wins (so
% the first of equal values, and never NaN or -1e10 and below); capped at
% saturation. Without any such value, -1e10 at the candidate itself.
o = candidate(1);
xs = candidate(2) + shifts.x(o + 1, :);
ys = candidate(3) + shifts.y(o + 1, :);
inside = xs >= 1 & xs <= opts.imageSize(1) & ys >= 1 & ys <= opts.imageSize(2);
xs = xs(inside);
ys = ys(inside);
turned = mod(o + (-opts.orientShiftLimit:opts.orientShiftLimit)', opts.numOrient);
% One column per step, one row per turn: max finds the first in scan order.
index = (ys - 1) * opts.imageSize(1) + xs + (turned * prod(opts.imageSize));
[v, at] = max(maps(index(:)));
best = [-1e10 candidate(2) candidate(3) o];
if ~isempty(v) && v > -1e10
  [k, l] = ind2sub(size(index), at);
  best = [min(v, opts.saturation) xs(l) ys(l) turned(k)];
end
end
