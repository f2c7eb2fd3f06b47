function [grid, shown] = scoredImageGrid(images, sketches, names, scores, p)
% SCOREDIMAGEGRID  Images with their deformed templates, labelled, in a grid.
%   [grid, shown] = scoredImageGrid(images, sketches, names, scores, p)
%   fades every image (shown by its own range: values from min(0, lowest)
%   to max(1, highest) span black to white, so images in 0..255 are not
%   washed out), draws its sketch over it in red and labels the tile with
%   the file name (without folder) and "index: score", index counting from
%   1. p.order ('input', 'descend' or 'ascend' by score) orders the tiles
%   and at most p.maxTiles are shown; shown lists the indices of the tiles
%   in their order. See pictureGrid for the layout.
red = cat(3, 0.85, 0, 0);
order = 1:numel(images);
if ~strcmp(p.order, 'input')
  [~, order] = sort(scores(:)', p.order);
end
shown = order(1:min(end, p.maxTiles));
tiles = cell(1, numel(shown));
labels = cell(1, numel(shown));
for t = 1:numel(shown)
  k = shown(t);
  img = images{k};
  lo = min(0, min(img(:)));
  hi = max(1, max(img(:)));
  faded = repmat(0.4 + 0.6 * (img - lo) / (hi - lo), [1 1 3]);
  alpha = repmat(min(max(sketches{k}, 0), 1), [1 1 3]);
  tiles{t} = (1 - alpha) .* faded + alpha .* repmat(red, size(img));
  [~, base, ext] = fileparts(names{k});
  labels{t} = {[base ext], sprintf('%d: %.2f', k, scores(k))};
  if numel(labels{t}{1}) > floor((size(img, 2) + 1) / 4)
    labels{t}{1} = base;   % what fits of the name matters more than its extension
  end
end
grid = pictureGrid(tiles, labels, max(1, floor(size(images{1}, 2) / 80)));
end
