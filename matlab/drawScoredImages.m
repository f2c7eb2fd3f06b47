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
%   missing. When images are left out, the console says how many are shown.
%
%   Errors: drawScoredImages:badResult, drawScoredImages:badScored,
%   drawScoredImages:badScale, drawScoredImages:badOption,
%   drawScoredImages:badFolder (the file name is not a non-empty text),
%   drawScoredImages:cannotWrite (its folder cannot be made or the file
%   cannot be written).
%
%   See also SCOREIMAGES, WRITETEMPLATEPICTURES.

[sketches, counts] = tavrinCore('drawScoredImages', result, scored, file, varargin{:});
file = char(file);
if counts.imagesShown < counts.imagesTotal
  fprintf('%d of %d images shown in %s\n', counts.imagesShown, counts.imagesTotal, file);
end
end
