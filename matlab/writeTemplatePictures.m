function files = writeTemplatePictures(result, folder, scale)
% WRITETEMPLATEPICTURES  Writes the sketches of a learned template as PNGs.
%   files = writeTemplatePictures(result, folder)
%   files = writeTemplatePictures(result, folder, scale)
%
%   result is what learnTemplate returns. The folder is made if it does not
%   exist. Every picture is enlarged scale times (default 4, pixels copied)
%   and shows the symbols dark on white:
%     template.png  the template sketch: scale*rows by scale*cols, gray
%     images.png    every image, faded, with its deformed sketch over it in
%                   red, tiled in a grid of ceil(sqrt(numImage)) columns
%                   with a 1-pixel white gap between tiles (before the
%                   enlargement), in colour
%     steps.png     the step sketches in the same kind of grid, gray; tile
%                   k holds the elements selected at step k and after
%   files is a struct with the full names: template, images, steps.
%
%   Errors:
%     writeTemplatePictures:badScale   scale is not a whole number >= 1
%     writeTemplatePictures:badFolder  the folder cannot be made
%
%   See also LEARNTEMPLATE, TAVRINDEMO.

if nargin < 3
  scale = 4;
end
if ~(isnumeric(scale) && isscalar(scale) && isreal(scale) && scale >= 1 && scale == round(scale))
  error('writeTemplatePictures:badScale', 'scale must be a whole number of at least 1');
end
if ~exist(folder, 'dir')
  [ok, message] = mkdir(folder);
  if ~ok
    error('writeTemplatePictures:badFolder', 'cannot make the folder %s: %s', folder, message);
  end
end

files.template = fullfile(folder, 'template.png');
files.images = fullfile(folder, 'images.png');
files.steps = fullfile(folder, 'steps.png');

imwrite(enlarge(1 - ink(result.templateSketch), scale), files.template);

red = cat(3, 0.85, 0, 0);
tiles = cell(size(result.images));
for k = 1:numel(result.images)
  faded = repmat(0.4 + 0.6 * result.images{k}, [1 1 3]);
  alpha = repmat(ink(result.imageSketches{k}), [1 1 3]);
  tiles{k} = (1 - alpha) .* faded + alpha .* repmat(red, size(result.images{k}));
end
imwrite(enlarge(tileGrid(tiles), scale), files.images);

% A blank tile stands in when no element was selected at all.
tiles = {ones(size(result.templateSketch))};
for k = 1:numel(result.stepSketches)
  tiles{k} = 1 - ink(result.stepSketches{k});
end
imwrite(enlarge(tileGrid(tiles), scale), files.steps);
end

function a = ink(sketch)
% Symbols hold values in [0, 1]; clamp in case a caller drew other values.
a = min(max(sketch, 0), 1);
end

function big = enlarge(img, scale)
rows = ceil((1:scale * size(img, 1)) / scale);
cols = ceil((1:scale * size(img, 2)) / scale);
big = img(rows, cols, :);
end

function grid = tileGrid(tiles)
% Tiles of one size, row by row, on white with a 1-pixel gap.
[r, c, channels] = size(tiles{1});
numCols = ceil(sqrt(numel(tiles)));
numRows = ceil(numel(tiles) / numCols);
grid = ones(numRows * (r + 1) - 1, numCols * (c + 1) - 1, channels);
for k = 1:numel(tiles)
  top = floor((k - 1) / numCols) * (r + 1);
  left = mod(k - 1, numCols) * (c + 1);
  grid(top + (1:r), left + (1:c), :) = tiles{k};
end
end
