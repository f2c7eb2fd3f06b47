function files = writeTemplatePictures(result, folder, varargin)
% WRITETEMPLATEPICTURES  Writes the pictures of a learned template as PNGs.
%   files = writeTemplatePictures(result, folder)
%   files = writeTemplatePictures(result, folder, scale)
%   files = writeTemplatePictures(result, folder, 'maxTiles', 20, 'order', 'ascend', ...)
%
%   result is what learnTemplate returns. The folder is made if it does not
%   exist. Every picture is an 8-bit PNG, the same bytes as the Python
%   front draws; all but scores.png are enlarged scale times (pixels
%   copied) and show the symbols dark on white:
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
%   Grids are laid ceil(sqrt(n)) tiles to a row, each tile under its label;
%   a grid that leaves tiles out says so at its top, and the console gets
%   a line such as "64 of 100 images shown".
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
%     writeTemplatePictures:badResult    result is not a template with its
%                                        images and sketches
%     writeTemplatePictures:badScale     scale is not a whole number >= 1
%     writeTemplatePictures:badOption    another option is unknown or bad
%     writeTemplatePictures:badFolder    the folder is not a non-empty text
%     writeTemplatePictures:cannotWrite  the folder cannot be made or a
%                                        picture cannot be written
%
%   See also LEARNTEMPLATE, DRAWSCOREDIMAGES, TAVRINDEMO.

[files, counts] = tavrinCore('writeTemplatePictures', result, folder, varargin{:});
if counts.imagesShown < counts.imagesTotal
  fprintf('%d of %d images shown in %s\n', counts.imagesShown, counts.imagesTotal, files.images);
end
if counts.stepsShown < counts.stepsTotal
  fprintf('%d of %d steps shown in %s\n', counts.stepsShown, counts.stepsTotal, files.steps);
end
end
