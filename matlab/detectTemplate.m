function d = detectTemplate(result, images, varargin)
% DETECTTEMPLATE  Finds a learned template in images larger than its own.
%   d = detectTemplate(result, images)
%   d = detectTemplate(result, images, 'scales', [0.5 2 2^(1/4)], ...
%                      'threshold', 30, 'maxDetections', 10, 'overlap', 0.5, ...
%                      'slants', [0 0.2])
%
%   result is what learnTemplate or readTemplate returns; images is any
%   form that learnTemplate takes (a folder, a file name, a cell of images
%   or file names). Each image is searched at the scales min, min*step, ...
%   up to max ('scales', [min max step]; default 0.5 to 2 in steps of
%   2^(1/4)); scale s looks for the object in a box s times the template's
%   imageSize, by resizing the image by 1/s. 'slants' (default 0) are the
%   leans searched: slant s finds an object leaning s columns right for
%   each row upwards (italic type leans about 0.2), the image sheared back
%   by s and searched as at slant 0, at the cost of a pyramid a slant.
%
%   At each scale the score of the template is worked out at every
%   position at once: for each element, its local maximum over the allowed
%   shifts and turns at every pixel, the element's score term of it, summed
%   over the elements at their places in the window. This dense score
%   leaves out the suppression between elements that scoreImages applies.
%   Its peaks over positions, scales and slants (4*maxDetections of them,
%   thinned by overlap) are then scored exactly: the window is cut out of
%   the (sheared) image and scored as scoreImages scores an image, and
%   that score is the one reported. Of two boxes whose intersection covers more than overlap
%   (default 0.5) of the smaller, the lower-scoring one is dropped;
%   detections below threshold are left out (default []: half the median of
%   the template's training scores: a window holding the object scores
%   about as high as those, while background scores far lower); at most
%   maxDetections (default 10) an image. 'verbose', true prints progress
%   and the time of each stage.
%
%   d is a struct of columns, one row per detection, image by image and
%   best first: image (the index of the input image, from 1), name (a
%   cell), rank (from 1 within its image), score, row and col (the box's
%   top left corner in the input image's pixels, from 1), height, width,
%   scale and slant (row r of the window, from 0 at the box's top, starts
%   slant*(height/2 - r - 0.5) columns right of the box; writeDetectionsCsv
%   leaves it out, the box saying where the object is); orient, x and y (numDetection-by-numElement: where the window
%   found each element, orientation from 0, row and column from 1 within
%   the template's window) and localMax; names (every input image),
%   threshold (as applied) and timing (seconds per stage). The search is
%   the C++ core's, the same as the Python front's tavrin.detect, with the
%   same results at any thread count. writeDetectionsCsv writes d;
%   drawDetections draws it.
%
%   Errors: detectTemplate:badResult when result lacks what is needed,
%   detectTemplate:badOption for a bad option (an empty scale range, a
%   step not above 1, a threshold that is NaN, ...); learnTemplate:badImage
%   for an image smaller than the template at every scale, and the other
%   learnTemplate errors for the images; learnTemplate:interrupted on
%   Ctrl-C (Octave).
%
%   See also WRITEDETECTIONSCSV, DRAWDETECTIONS, SCOREIMAGES, LEARNTEMPLATE.

checkTemplate(result, {'elements', 'options', 'names', 'imageScore'}, 'detectTemplate');
d = tavrinCore('detect', result, images, varargin{:});
end
