function result = learnTemplate(varargin)
% LEARNTEMPLATE  Learns the template shared by a set of images with Tavrin1.
%   result = learnTemplate(images)
%   result = learnTemplate(images, 'numElement', 40, 'imageSize', [100 100], ...)
%   result = learnTemplate(images, opts)             opts a struct
%   result = learnTemplate(images, opts, 'verbose', false)   pairs win
%
%   images is one of
%     - a cell array of images: grayscale or RGB matrices of any numeric
%       class or logical (integer classes are scaled by their largest
%       value, other values kept as they are), or file names, or a mix of
%       both;
%     - the name of a folder: every .png, .jpg, .jpeg, .bmp, .tif, .tiff,
%       .gif, .pgm, .ppm or .pbm file in it, in the order of their names;
%     - the name of one image file.
%   The whole run is the C++ core's, through the tavrinCore command, so
%   that Octave, MATLAB, Python and the command line give the same bytes:
%   files are decoded there (PNG, JPEG, GIF, TIFF, BMP, PBM/PGM/PPM, told
%   apart by their first bytes, not their names), every image is turned to
%   grayscale (RGB with the ITU-R BT.601 weights, transparent parts laid
%   onto white) and resized to imageSize, the Gabor filter front end makes
%   the response maps, the inhibition factor maps and the symbols, and the
%   elements are selected as Tavrin1 selects them.
%
%   Options, as name-value pairs or fields of a struct (numbers of any
%   numeric class or logical are taken as doubles, [] as not given; names
%   also in snake_case, num_orient); a missing one takes its default:
%     numOrient           16    orientations, at angles o*pi/numOrient
%     halfSize            n/20  half size h of an element (filters and
%                               symbols are 2h+1 pixels square)
%     locationShiftLimit  3n/(80*subsampleStep)  an image may move an
%                               element by this many steps across its edge
%     subsampleStep       n/100 ... of this many pixels; also the spacing
%                               of the candidate positions
%     orientShiftLimit    1     ... and turn it by this many orientations
%     numElement          30    elements to select
%     saturation          6     responses are squashed into [0, saturation)
%     likelihoodMode      1     1: log-likelihood scores, 0: square roots
%     threshold           0.1   candidates whose mean score falls below
%                               it are dropped; above 0 and below
%                               saturation (below sqrt(saturation) when
%                               likelihoodMode is 0)
%     numBucket           100   score buckets of the selection (at most 2^24)
%     deformedDrawCount   numElement  the first this many elements are
%                               drawn into the image sketches where each
%                               image found them, the rest where the
%                               template has them
%     imageSize           the images' own size when they all share one of
%                         at most 400 pixels a side, else [80 80]: rows
%                         and columns every image is resized to; large
%                         enough for the candidate grid
%     inhibitionCutoff    0.2   a selected element suppresses the responses
%                               whose filters correlate with its own above
%                               this value (0 <= cutoff < 1)
%     verbose             true  progress lines, the line per element and
%                               the time of each stage; false prints
%                               nothing at all (a warning that the
%                               candidates ran out is then kept by lastwarn)
%
%   Defaults in proportion to the images. With n the smaller side of
%   imageSize, each value rounded to the nearest whole number:
%     subsampleStep       max(1, round(n/100))
%     halfSize            max(1, round(n/20))
%     locationShiftLimit  max(1, round(3*n/(80*subsampleStep)))
%   so 80 pixels give halfSize 4, step 1, shift limit 3; 40 pixels 2, 1, 2;
%   150 pixels 8, 2, 3; 300 pixels 15, 3, 4. An element then covers the
%   same share of the image and may move by about 4% of it, whatever the
%   size. An option you give always wins, and the defaults that follow it
%   are worked out from it (a given subsampleStep changes the default
%   locationShiftLimit).
%
%   result is a struct with fields
%     elements        struct of column vectors, one row per selected
%                     element: orient, x, y, mean and gain (below)
%     templateSketch  the template drawn with the symbols, imageSize
%     imageSketches   1-by-numImage cell: the template as each image
%                     deforms it
%     stepSketches    1-by-numSelected cell: sketch k holds elements k..end
%     imageScore      numImage-by-1 score of each image under the template
%     images          1-by-numImage cell of the resized grayscale images
%     names           1-by-numImage cell: file name of each image, or
%                     'image k' for an image passed as a matrix
%     options         the options used, defaults filled in, each a
%                     double (verbose a logical)
%     timing          seconds spent: read (reading and resizing the
%                     images), filter (the maps), select (the elements)
%                     and total
%   When Tavrin1 runs out of candidates before numElement elements (it
%   warns with id Tavrin1:candidatesExhausted), elements and stepSketches
%   hold only the elements it selected.
%
%   What the numbers mean:
%     Indices. orient counts from 0 (0..numOrient-1), as in Tavrin1 and
%       its printed lines; x is the ROW and y the COLUMN of the image, both
%       from 1. The printed lines number the elements from 0; in result
%       (and in steps.png, scores.png, elements.csv) element k counts from 1.
%     mean. The element's pooled score divided by the number of images: the
%       average over the images of the largest response found within the
%       allowed shifts and turns (likelihood mode), or of its square root
%       (square-root mode). Elements are chosen by this mean, greatest first.
%     gain. Likelihood mode: m - 1 - log(m) - log(2L+1) - log(2Lo+1), with
%       m the mean, L locationShiftLimit and Lo orientShiftLimit: the
%       log-likelihood gain per image of the element over the background
%       (m - 1 - log m), less the cost of searching (2L+1)(2Lo+1) places
%       and turns for it. On the demo (L 3, Lo 1) the search costs
%       log 7 + log 3 = 3.04, more than the gain of a mean of 4 to 5.6
%       (1.6 to 2.9), so every gain is negative; it turns positive only
%       above a mean of about 5.8, near the saturation of 6. The elements
%       are still the best the images share: the selection ranks by the
%       mean and only reports the gain. Smaller shift limits make gains
%       positive. Square-root mode: the gain is the mean itself.
%     imageScore. The sum over the elements of each image's term:
%       (1 - 1/m)*v - log(m) in likelihood mode, m*sqrt(v) in square-root
%       mode, v being the image's local maximum at the element.
%       scoreImages gives the same score to new images.
%     An element selected twice. After a selection each image suppresses
%       the responses around where it found the element. When that leaves
%       the element's pooled score as it was (its maxima sit at the
%       saturation cap, or an equal maximum is still in reach), it stays
%       the best candidate and is chosen again: the same orient, x, y
%       appear twice, its terms count twice in imageScore, and the sketches
%       gain nothing. steps.png labels such a step "k = j".
%     The border. Candidates lie on multiples of subsampleStep, from
%       (floor((h+1)/s) + 1 + L)*s to (floor((size-h)/s) - 1 - L)*s, with
%       h halfSize, s subsampleStep, L locationShiftLimit: positions within
%       about h + 1 + L*s pixels of the border are never candidates, so
%       that every shift and every drawn symbol stays inside the image.
%
%   Errors:
%     learnTemplate:badInput        images is not a cell, folder or file name
%     learnTemplate:noImages        no image is given (also learnTemplate()
%                                   with no argument), or the folder holds none
%     learnTemplate:unreadableFile  a file or folder is missing, cannot be
%                                   opened or listed, or is not an image
%                                   (also a truncated or damaged file)
%     learnTemplate:badImage        an entry is not a 2-D grayscale or RGB
%                                   image of finite real values, at least 2x2,
%                                   or a file or array holds more than 2^26
%                                   pixels (refused from its header, before
%                                   any pixel is decoded)
%     learnTemplate:badOption       an unknown option, or a value out of range
%                                   or of a class that is not a number; the
%                                   message names the option and its value
%     learnTemplate:outOfMemory     the work memory of the run cannot be had
%     learnTemplate:interrupted     Ctrl-C in Octave: reading the images,
%                                   the response maps and the selection stop
%                                   at once (between pieces of work), the
%                                   factor maps at their end (MATLAB offers
%                                   a compiled command no documented way to
%                                   see Ctrl-C, so there a run goes on to
%                                   its end)
%     Tavrin1:notBuilt              the commands are not built yet (run make)
%
%   Example:
%     result = learnTemplate(fullfile(fileparts(which('learnTemplate')), 'data'));
%     writeTemplatePictures(result, 'out');
%     writeTemplate(result, 'out/template.json');
%     score = scoreImages(readTemplate('out/template.json'), 'new/images');
%
%   See also TAVRIN1, TAVRINCORE, SCOREIMAGES, WRITETEMPLATE, READTEMPLATE,
%   WRITETEMPLATEPICTURES, DRAWSCOREDIMAGES, WRITETEMPLATECSV, TAVRINDEMO.

result = tavrinCore('learnTemplate', varargin{:});
end
