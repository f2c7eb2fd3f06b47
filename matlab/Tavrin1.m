function Tavrin1(varargin)
% TAVRIN1  Learns the template shared by a set of images (a MEX command).
%   Tavrin1(numImage, numOrient, responseMaps, inhibitionMaps, halfSize,
%           sizeX, sizeY, selectedOrient, selectedX, selectedY,
%           selectedMean, symbolMaps, templateSketch, imageSketches,
%           locationShiftLimit, orientShiftLimit, subsampleStep, numElement,
%           stepSketches, saturation, imageScore, selectedGain,
%           likelihoodMode, threshold, numBucket, deformedDrawCount)
%
%   From response maps, one per image and orientation, Tavrin1 greedily
%   selects numElement elements (orientation, x, y) that score well in all
%   images at once. Each image may move an element by up to
%   locationShiftLimit steps of subsampleStep pixels along the shift
%   direction of its orientation, and turn it by up to orientShiftLimit
%   orientations; its score is the largest response so reached, capped at
%   saturation. After each selection every image suppresses its own
%   responses around the place where it found the element.
%
%   It returns nothing: every result is written IN PLACE into the arrays
%   passed. One line is printed per element:
%     k:  (orient = o   x = x   y = y) --> mean
%
%   Conventions: x is the ROW (1..sizeX) and y the COLUMN (1..sizeY) of a
%   map; orientations and images are counted from 0 in the arguments and
%   the results. The shift direction of orientation o is the angle
%   o*3.1415926/numOrient from the x axis toward the y axis. Integer
%   arguments are rounded to the nearest whole number, halves upward.

%   What the numbers mean (m is selectedMean(k), v an image's local maximum
%   at the element, L locationShiftLimit, Lo orientShiftLimit):
%     selectedOrient counts from 0; selectedX (row) and selectedY (column)
%     from 1; the printed k counts the elements from 0.
%     selectedMean: the pooled score over the images divided by numImage:
%     the mean of v (likelihood mode) or of sqrt(v) (square-root mode).
%     Elements are chosen by it, greatest first.
%     imageScore: each element adds (1 - 1/m)*v - log(m) (likelihood mode)
%     or m*sqrt(v) (square-root mode) to the score of every image.
%     selectedGain, likelihood mode: m - 1 - log(m) - log(2L+1) - log(2Lo+1),
%     the log-likelihood gain per image of the element over the background
%     less the cost of searching (2L+1)*(2Lo+1) shifts and turns. It is
%     negative when m - 1 - log(m) does not pay for the search: with L 3
%     and Lo 1 only a mean above about 5.8 does, so the demo's gains are
%     all negative. It is reported, never used by the selection.
%     Square-root mode: the gain is m.
%     The same element may be selected twice: when the suppression leaves
%     its pooled score unchanged (for instance when its maxima are capped
%     at saturation and an equal one is still in reach), it remains the
%     best candidate. It then appears twice in the element vectors and
%     adds its terms to imageScore twice.
%     Candidates lie on multiples of subsampleStep from
%     (floor((h+1)/s) + 1 + L)*s to (floor((size-h)/s) - 1 - L)*s (h
%     halfSize, s subsampleStep): positions within about h + 1 + L*s of
%     the border are never candidates.
%
%   Arguments (R: read, W: written in place, A: added to, D: drawn into by
%   per-pixel maximum, M: multiplied in place):
%    1 numImage            R  number of images
%    2 numOrient           R  number of orientations
%    3 responseMaps        M  numImage-by-numOrient cell; {i+1,o+1} is the
%                             sizeX-by-sizeY map of image i, orientation o;
%                             multiplied by the suppression factors
%    4 inhibitionMaps      R  numOrient-by-numOrient cell of (4h+1)-square
%                             factor maps, h = halfSize; {a+1,b+1} multiplies
%                             the orientation-b responses around an element
%                             found at orientation a (centre = the element)
%    5 halfSize            R  h: symbols are (2h+1)-square
%    6 sizeX               R  rows of every map and sketch
%    7 sizeY               R  columns of every map and sketch
%    8 selectedOrient      W  numElement vector: orientation of element k
%    9 selectedX           W  numElement vector: x of element k
%   10 selectedY           W  numElement vector: y of element k
%   11 selectedMean        W  numElement vector: mean pooled score
%   12 symbolMaps          R  1-by-numOrient cell of (2h+1)-square symbols
%   13 templateSketch      D  sizeX-by-sizeY sketch of the template
%   14 imageSketches       D  1-by-numImage cell of sizeX-by-sizeY sketches
%   15 locationShiftLimit  R  L: shifts of -L..L steps
%   16 orientShiftLimit    R  orientation shifts of -Lo..Lo, cyclic
%   17 subsampleStep       R  candidate grid step and length of a step
%   18 numElement          R  number of elements to select
%   19 stepSketches        D  1-by-numElement cell of sketches; sketch k
%                             receives every element selected at step k
%                             or later
%   20 saturation          R  cap on a local maximum (a real number)
%   21 imageScore          A  numImage vector: score of each image
%   22 selectedGain        W  numElement vector: gain of element k
%   23 likelihoodMode      R  non-zero: raw scores and log-likelihood
%                             gains; 0: square-rooted scores
%   24 threshold           R  candidates whose mean score falls below it
%                             are dropped (a real number)
%   25 numBucket           R  number of score buckets
%   26 deformedDrawCount   R  elements k < deformedDrawCount are drawn into
%                             the image sketches where each image found
%                             them, the others at the template's place
%   Sketches and imageScore are never cleared: pass zeros to get the
%   results alone. When the candidates run out first, the remaining
%   entries of the element vectors are set to NaN, with the warning
%   Tavrin1:candidatesExhausted.
%
%   WARNING: MATLAB and Octave share the data of copies until one is
%   changed (b = a, repmat of a cell, a constant in a function body). Since
%   Tavrin1 writes behind their back, every array that it changes must be
%   made fresh and distinct, or the results also appear in the copies.
%   Make each with its own zeros call, each cell element in its own loop
%   iteration:
%     c = cell(1, k); for j = 1:k, c{j} = zeros(sizeX, sizeY); end
%   Tavrin1 refuses shared arrays with the error Tavrin1:sharedMemory.
%   Two kinds of sharing it cannot see:
%     - slices share their parent's buffer: E(:, k), T(:, :, k) and the
%       pieces of mat2cell are written through into E, T and the matrix
%       that was split (pass E(:, k) + 0 to keep E as it is);
%     - literals in scripts, loops and anonymous functions are kept in the
%       code: s = [0; 0] in a loop, passed as imageScore, grows 4.78, 9.56,
%       14.34 over three runs, and f = @() [0; 0] returns the first call's
%       scores from then on. Make written arrays with zeros, never literals.
%
%   A call with an output (r = Tavrin1(...)), with other than 26 inputs,
%   or with an input of the wrong class, shape, storage, size or range is
%   refused before anything is read or written, with an error whose
%   identifier names the reason (Tavrin1:nlhs, Tavrin1:nrhs,
%   Tavrin1:outOfRange, Tavrin1:tooFewElements, Tavrin1:cellSize,
%   Tavrin1:cellShape, Tavrin1:notWritable, Tavrin1:notRealDouble, ...).
%   Tavrin1:cellShape: responseMaps and inhibitionMaps given as a matrix of
%   cells must have numImage and numOrient rows (a row or a column is read
%   in linear order). Tavrin1:notWritable (Octave): a written array held
%   as a range (0:n-1), a diagonal or a permutation matrix, which Octave
%   would copy and throw away; pass a full array such as zeros(n, 1).
%
%   Ctrl-C: in Octave the command sees the interrupt within milliseconds
%   (between selection steps and inside its long stages), stops, gives back
%   its work memory and raises Tavrin1:interrupted; the arrays hold what the
%   steps made so far wrote. MATLAB gives a MEX file no documented way to
%   see Ctrl-C, so there it is honoured when the call ends. A call that
%   cannot have its work memory raises Tavrin1:outOfMemory.
%
%   Tavrin1 keeps its two largest work tables (about the size of the
%   response maps at subsampleStep 1) for the next call, so that repeated
%   calls pay their page faults once; clear Tavrin1 gives them back.
%
%   Example (one image, two orientations, a horizontal and a vertical
%   edge element; see learnTemplate for the whole way from images):
%     h = 1; sx = 12; sy = 12;
%     maps = cell(1, 2);
%     for o = 1:2, maps{o} = zeros(sx, sy); end
%     maps{1}(6, 6) = 5;  maps{2}(9, 9) = 4;
%     inhibition = cell(2, 2);
%     for j = 1:4, inhibition{j} = zeros(4*h+1); end
%     symbols = {[0 0 0; 1 1 1; 0 0 0], [0 1 0; 0 1 0; 0 1 0]};
%     n = 2;
%     orient = zeros(n, 1); x = zeros(n, 1); y = zeros(n, 1);
%     meanScore = zeros(n, 1); gain = zeros(n, 1); score = zeros(1, 1);
%     template = zeros(sx, sy);
%     sketches = {zeros(sx, sy)};
%     steps = cell(1, n); for k = 1:n, steps{k} = zeros(sx, sy); end
%     Tavrin1(1, 2, maps, inhibition, h, sx, sy, orient, x, y, meanScore, ...
%             symbols, template, sketches, 0, 0, 1, n, steps, 6, score, ...
%             gain, 1, 0.5, 10, n);
%     [orient x y meanScore]      % one row per element
%
%   See also LEARNTEMPLATE, WRITETEMPLATEPICTURES, TAVRINDEMO.

% This file holds the help text. Where the command is built (make), MATLAB
% and Octave call the MEX file beside it instead, so what follows runs only
% before the build.
here = fileparts(mfilename('fullpath'));
error('Tavrin1:notBuilt', ['the Tavrin1 command is not built yet. Build it with make in the ' ...
      'folder %s (in Octave or MATLAB: run(''%s'')), or run scripts/demo.sh'], here, fullfile(here, 'make.m'));
end
