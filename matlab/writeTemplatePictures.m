function files = writeTemplatePictures(result, folder, varargin)
% WRITETEMPLATEPICTURES  Writes the pictures of a learned template as PNGs.
%   files = writeTemplatePictures(result, folder)
%   files = writeTemplatePictures(result, folder, scale)
%   files = writeTemplatePictures(result, folder, 'maxTiles', 20, 'order', 'ascend', ...)
%
%   result is what learnTemplate returns. The folder is made if it does not
%   exist. Every picture is an 8-bit PNG; all but scores.png are enlarged
%   scale times (pixels copied) and show the symbols dark on white:
%     template.png  the template: every element drawn as a short bar along
%                   the edge it stands for
%     images.png    every training image, faded, with the template in red
%                   as that image deforms it; each tile is labelled with
%                   the file name (or "image k") and "k: score", k counting
%                   from 1 in the order of result.names
%     steps.png     tile k holds the first k elements, the k-th in red,
%                   labelled k (or "k = j" when element k is element j
%                   selected again): how the template grows step by step
%     scores.png    the mean score (blue) and the gain (red) of the
%                   element of each step, with the threshold dashed
%   Grids are laid ceil(sqrt(n)) tiles to a row, each tile under its label.
%   Options (a scale first, then name-value pairs or a struct):
%     scale     a whole number >= 1; default max(1, round(320/max(imageSize))),
%               so 4 for 80-pixel images and 1 from 214 pixels on
%     maxTiles  at most this many tiles per grid (default 64); steps.png
%               then shows steps spread evenly from the first to the last
%     order     'input' (default), 'descend' or 'ascend': the order of the
%               tiles of images.png, by score for the last two (ascend
%               puts the lowest scores, the outliers, first)
%   files is a struct with the full names: template, images, steps, scores.
%
%   Errors:
%     writeTemplatePictures:badResult  result is not a template with its
%                                      images and sketches
%     writeTemplatePictures:badScale   scale is not a whole number >= 1
%     writeTemplatePictures:badOption  another option is unknown or bad
%     writeTemplatePictures:badFolder  the folder is not a non-empty text
%                                      or cannot be made
%
%   See also LEARNTEMPLATE, DRAWSCOREDIMAGES, TAVRINDEMO.

caller = 'writeTemplatePictures';
opts = checkTemplate(result, {'elements', 'options', 'images', 'imageSketches', 'imageScore', 'names'}, caller);
[folder, p] = pictureOptions(caller, folder, opts.imageSize, varargin);
e = result.elements;
symbols = tavrinCore('elementSymbols', opts);

files.template = fullfile(folder, 'template.png');
files.images = fullfile(folder, 'images.png');
files.steps = fullfile(folder, 'steps.png');
files.scores = fullfile(folder, 'scores.png');

writePicture(1 - ink(drawElements(opts.imageSize, e.orient, e.x, e.y, symbols)), files.template, p.scale);
writePicture(scoredImageGrid(result.images, result.imageSketches, result.names, result.imageScore, p), ...
             files.images, p.scale);

numSelected = numel(e.orient);
steps = unique(round(linspace(1, numSelected, min(numSelected, p.maxTiles))));
% A blank tile stands in when no element was selected at all.
tiles = {ones([opts.imageSize 3])};
labels = {{'no element'}};
for t = 1:numel(steps)
  k = steps(t);
  earlier = ink(drawElements(opts.imageSize, e.orient(1:k - 1), e.x(1:k - 1), e.y(1:k - 1), symbols));
  newest = ink(drawElements(opts.imageSize, e.orient(k), e.x(k), e.y(k), symbols));
  tiles{t} = cat(3, 1 - max(earlier, 0.15 * newest), 1 - max(earlier, newest), 1 - max(earlier, newest));
  labels{t} = {sprintf('%d', k)};
  again = find(e.orient(1:k - 1) == e.orient(k) & e.x(1:k - 1) == e.x(k) & e.y(1:k - 1) == e.y(k), 1);
  if ~isempty(again)
    labels{t} = {sprintf('%d = %d', k, again)};   % the same element selected again
  end
end
writePicture(pictureGrid(tiles, labels, max(1, floor(opts.imageSize(2) / 80))), files.steps, p.scale);
writePicture(scorePlot(e.mean, e.gain, opts.threshold), files.scores, 1);
end

function a = ink(sketch)
% Symbols hold values in [0, 1]; clamp in case a caller drew other values.
a = min(max(sketch, 0), 1);
end
