function [score, scored] = scoreImages(result, images, varargin)
% SCOREIMAGES  Scores new images with a learned template.
%   score = scoreImages(result, images)
%   [score, scored] = scoreImages(result, images, 'verbose', false)
%
%   result is what learnTemplate or readTemplate returns; images is any
%   form that learnTemplate takes (a folder, a file name, a cell of images
%   or file names). The images go through the same front end with the
%   options stored in result, and score(i) is the score that the learner
%   gives a training image: on the training images themselves it equals
%   result.imageScore bit for bit, in both score modes.
%
%   The elements are replayed in their order on each image's own maps, as
%   Tavrin1 does for a training image. For element k (orientation o,
%   position x, y, mean m):
%     1. v is the local maximum at the element: the largest response over
%        the shifts -L..L along the shift direction of o (steps of
%        subsampleStep pixels) and the turns -Lo..Lo (cyclic), capped at
%        saturation. As in the command, v is the value stored when it was
%        last searched: it is searched again only after a suppression that
%        multiplied the response at its maximum by exactly 0.
%     2. score += (1 - 1/m)*v - log(m)  (likelihood mode)
%        score += m*sqrt(v)             (square-root mode)
%     3. if v > 0, the image's maps are multiplied by the factor maps
%        around the place where v was found, so that later elements see
%        this suppression, and the stored maxima it wiped out are searched
%        again.
%   Per image this reads about numElement*(shifts*turns + one suppression
%   window) values; the selection is not run again. The scoring is the C++
%   core's, the same as the Python front's, on several threads, with the
%   same results at any thread count.
%
%   scored is a struct with numImage-by-numSelected fields orient, x, y
%   (where image i found element k: orientation from 0, row and column
%   from 1) and localMax (v above), and score, images (the resized
%   grayscale images), names and timing (seconds per stage);
%   drawScoredImages draws it. The option verbose (default:
%   result.options.verbose) prints progress and the time of each stage.
%
%   Errors: scoreImages:badResult when result lacks what is needed; the
%   learnTemplate errors for the images.
%
%   See also LEARNTEMPLATE, DRAWSCOREDIMAGES, READTEMPLATE.

opts = checkTemplate(result, {'elements', 'options'}, 'scoreImages');
if ~isempty(varargin)
  given = tavrinCore('options', opts, varargin{:});
  if ~isequal(rmfield(given, 'verbose'), rmfield(opts, 'verbose'))
    error('learnTemplate:badOption', 'scoreImages takes the option verbose only; the others are those of the template');
  end
  opts.verbose = given.verbose;
end
[score, scored] = tavrinCore('scoreImages', result, images, opts.verbose);
end
