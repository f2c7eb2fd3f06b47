function img = scorePlot(means, gains, threshold)
% SCOREPLOT  The mean score and the gain per step, drawn as an RGB image.
%   img = scorePlot(means, gains, threshold) plots means (blue) and gains
%   (red) of the elements against their step 1..n, with the threshold as
%   a dashed gray line and 0 as a light line, axes with ticks and a
%   legend. It uses image functions only, so it works with no display and
%   no plotting program. Values that are not finite are left out.
height = 300;
width = 560;
g = 2;                            % pixels per font pixel
left = 70; right = 20; top = 34; bottom = 44;
img = ones(height, width, 3);
n = numel(means);
values = [means(:); gains(:); threshold; 0];
values = values(isfinite(values));
lo = min(values);
hi = max(values);
pad = 0.05 * max(hi - lo, eps(hi) + 1e-9);
lo = lo - pad;
hi = hi + pad;
plotRows = top + 1:height - bottom;
plotCols = left + 1:width - right;
rowOf = @(v) plotRows(end) - (v - lo) / (hi - lo) * (numel(plotRows) - 1);
colOf = @(k) plotCols(1) + (k - 1) / max(n - 1, 1) * (numel(plotCols) - 1);
gray = [0.55 0.55 0.55];
light = [0.85 0.85 0.85];
blue = [0.1 0.3 0.8];
red = [0.85 0.1 0.1];

for v = niceTicks(lo, hi)
  img = drawLine(img, rowOf(v) * [1 1], plotCols([1 end]), light, 1, 0);
  img = drawText(img, sprintf('%g', v), round(rowOf(v)) - 2 * g, left - 6, g, [0 0 0], 'right');
end
if lo < 0
  img = drawLine(img, rowOf(0) * [1 1], plotCols([1 end]), gray, 1, 0);
end
for k = niceTicks(1, n)
  if k == round(k)
    img = drawText(img, sprintf('%d', k), height - bottom + 6, round(colOf(k)), g, [0 0 0], 'centre');
  end
end
img = drawText(img, 'step', height - bottom + 6 + 7 * g, round(mean(plotCols([1 end]))), g, [0 0 0], 'centre');
img = drawLine(img, plotRows([1 end]), plotCols(1) * [1 1], [0 0 0], 1, 0);
img = drawLine(img, plotRows(end) * [1 1], plotCols([1 end]), [0 0 0], 1, 0);
img = drawLine(img, rowOf(threshold) * [1 1], plotCols([1 end]), gray, 2, 8);
series = {means, blue; gains, red};
for s = 1:2
  v = series{s, 1}(:)';
  for k = 1:n
    if k < n && all(isfinite(v(k:k + 1)))
      img = drawLine(img, rowOf(v(k:k + 1)), colOf(k:k + 1), series{s, 2}, 2, 0);
    end
    if isfinite(v(k))
      img = drawDot(img, rowOf(v(k)), colOf(k), series{s, 2});
    end
  end
end
% The legend, on one line above the plot.
at = left;
entries = {'mean score', blue, 0; 'gain', red, 0; 'threshold', gray, 8};
for e = 1:3
  img = drawLine(img, [12 12], at + [0 18], entries{e, 2}, 2, entries{e, 3});
  img = drawText(img, entries{e, 1}, 12 - 2 * g, at + 24, g, [0 0 0], 'left');
  at = at + 24 + 4 * g * numel(entries{e, 1}) + 24;
end
end

function ticks = niceTicks(lo, hi)
% About five round values between lo and hi: steps of 1, 2 or 5 times a power of 10.
raw = max(hi - lo, eps) / 5;
power = 10 ^ floor(log10(raw));
steps = [1 2 5 10] * power;
step = steps(find(steps >= raw, 1));
ticks = ceil(lo / step) * step:step:hi;
ticks(abs(ticks) < step * 1e-9) = 0;
end

function img = drawLine(img, rows, cols, colour, thickness, dash)
% A straight segment between two points, sampled at every half pixel;
% with dash > 0, drawn in dashes of that many pixels.
count = max(2, ceil(2 * max(abs(diff(rows)), abs(diff(cols)))) + 1);
t = linspace(0, 1, count);
r = rows(1) + t * diff(rows);
c = cols(1) + t * diff(cols);
if dash > 0
  along = t * hypot(diff(rows), diff(cols));
  keep = mod(floor(along / dash), 2) == 0;
  r = r(keep);
  c = c(keep);
end
for k = 0:thickness - 1
  img = paint(img, round(r) + k, round(c), colour);
end
end

function img = drawDot(img, row, col, colour)
[dr, dc] = ndgrid(-2:2, -2:2);
img = paint(img, round(row) + dr(:)', round(col) + dc(:)', colour);
end

function img = drawText(img, words, row, col, g, colour, align)
mask = textMask(words, g);
switch align
  case 'right'
    col = col - size(mask, 2);
  case 'centre'
    col = col - floor(size(mask, 2) / 2);
end
[r, c] = find(mask);
img = paint(img, row + r' - 1, col + c' - 1, colour);
end

function img = paint(img, rows, cols, colour)
inside = rows >= 1 & rows <= size(img, 1) & cols >= 1 & cols <= size(img, 2);
index = sub2ind(size(img(:, :, 1)), rows(inside), cols(inside));
plane = size(img, 1) * size(img, 2);
for ch = 1:3
  img(index + (ch - 1) * plane) = colour(ch);
end
end
