function [file, sketches] = drawScoredImages(result, scored, file, varargin)
% DRAWSCOREDIMAGES  Draws scored images with their deformed templates.
%   file = drawScoredImages(result, scored, file)
%   file = drawScoredImages(result, scored, file, 'order', 'ascend', 'maxTiles', 20)
%   [file, sketches] = drawScoredImages(...)   also the sketch of each image
%
%   result is the template (learnTemplate or readTemplate) and scored the
%   second output of scoreImages(result, images). Writes one 8-bit PNG,
%   laid out as images.png of writeTemplatePictures: every image faded,
%   the template in red as the image deforms it, and a label with its name
%   and "k: score". As Tavrin1 draws a training image, element k is drawn
%   only where the image's local maximum at it is above 0: at the place
%   where the image found it for the first deformedDrawCount elements, at
%   the template's place for the others. On the training images this is
%   result.imageSketches exactly. The options scale, maxTiles and order
%   are those of writeTemplatePictures; the folder of file is made if
%   missing.
%
%   Errors: drawScoredImages:badResult, drawScoredImages:badScored,
%   drawScoredImages:badScale, drawScoredImages:badOption,
%   drawScoredImages:badFolder.
%
%   See also SCOREIMAGES, WRITETEMPLATEPICTURES.

caller = 'drawScoredImages';
opts = checkTemplate(result, {'elements', 'options'}, caller);
fields = {'score', 'orient', 'x', 'y', 'localMax', 'images', 'names'};
if ~isstruct(scored) || ~all(isfield(scored, fields)) || ...
   size(scored.orient, 2) ~= numel(result.elements.orient)
  error([caller ':badScored'], 'scored must be the second output of scoreImages for this template');
end
if ~(ischar(file) || (isa(file, 'string') && isscalar(file))) || isempty(char(file))
  error([caller ':badFolder'], 'the file name must be a non-empty text');
end
file = char(file);
folder = fileparts(file);
if isempty(folder)
  folder = '.';
end
[~, p] = pictureOptions(caller, folder, opts.imageSize, varargin);
symbols = tavrinCore('elementSymbols', opts);
e = result.elements;
numSelected = numel(e.orient);
deformed = (1:numSelected) <= opts.deformedDrawCount;
sketches = cell(1, numel(scored.images));
for i = 1:numel(scored.images)
  drawn = scored.localMax(i, :) > 0;
  orient = e.orient(:)';
  x = e.x(:)';
  y = e.y(:)';
  orient(deformed) = scored.orient(i, deformed);
  x(deformed) = scored.x(i, deformed);
  y(deformed) = scored.y(i, deformed);
  sketches{i} = drawElements(opts.imageSize, orient(drawn), x(drawn), y(drawn), symbols);
end
writePicture(scoredImageGrid(scored.images, sketches, scored.names, scored.score, p), file, p.scale);
end
