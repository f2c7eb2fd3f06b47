function files = drawDetections(result, images, d, folder, scale)
% DRAWDETECTIONS  Pictures of images with the detections found in them.
%   files = drawDetections(result, images, d, folder) writes into folder
%   (made if missing) a PNG of every image: the image faded, each box of d
%   outlined with its rank and score, and the template as the window found
%   it drawn in red within the box. images must be those that
%   detectTemplate searched; the files are named k-NAME.png, k counting
%   the images from 1 and NAME the image's file name without its
%   extension. drawDetections(..., scale) enlarges the pictures (default
%   1). files is a cell of the paths written.
%
%   Errors: drawDetections:badResult, drawDetections:badDetections,
%   drawDetections:badFolder, drawDetections:badOption (scale),
%   drawDetections:cannotWrite.
%
%   See also DETECTTEMPLATE.

checkTemplate(result, {'elements', 'options'}, 'drawDetections');
if nargin < 5
  files = tavrinCore('drawDetections', result, images, d, folder);
else
  files = tavrinCore('drawDetections', result, images, d, folder, scale);
end
end
