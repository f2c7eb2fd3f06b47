function grid = pictureGrid(tiles, labels, glyphScale)
% PICTUREGRID  Tiles of one size in a grid, each under its label.
%   grid = pictureGrid(tiles, labels, glyphScale) lays the tiles (a cell
%   of images of one size, values in [0, 1], gray or RGB) row by row,
%   ceil(sqrt(n)) to a row, on white with a 1-pixel gap. labels{k} is a
%   cell of text lines drawn dark on a light strip above tile k (see
%   textMask; glyphScale pixels per font pixel), each cut to the tile's
%   width. With no lines at all, there is no strip.
[r, c, channels] = size(tiles{1});
numLines = max([0 cellfun(@numel, labels)]);
strip = 0;
if numLines > 0
  strip = numLines * 6 * glyphScale + glyphScale;
end
numCols = ceil(sqrt(numel(tiles)));
numRows = ceil(numel(tiles) / numCols);
cellRows = strip + r;
grid = ones(numRows * (cellRows + 1) - 1, numCols * (c + 1) - 1, channels);
fits = max(1, floor((c + glyphScale) / (4 * glyphScale)));
for k = 1:numel(tiles)
  top = floor((k - 1) / numCols) * (cellRows + 1);
  left = mod(k - 1, numCols) * (c + 1);
  if strip > 0
    label = 0.88 * ones(strip, c);
    for j = 1:numel(labels{k})
      mask = textMask(labels{k}{j}(1:min(end, fits)), glyphScale);
      at = glyphScale + (j - 1) * 6 * glyphScale;
      label(at + (1:size(mask, 1)), 1 + (1:min(size(mask, 2), c - 1))) = ...
        ~mask(:, 1:min(size(mask, 2), c - 1)) * 0.88;
    end
    grid(top + (1:strip), left + (1:c), :) = repmat(label, [1 1 channels]);
  end
  grid(top + strip + (1:r), left + (1:c), :) = tiles{k};
end
end
