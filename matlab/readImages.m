function [gray, names] = readImages(images, imageSize, verbose)
% READIMAGES  Images in any form learnTemplate takes, grayscale and resized.
%   [gray, names] = readImages(images, imageSize, verbose) returns a 1-by-numImage
%   cell of double matrices of size imageSize and the name of each image:
%   its file name, or 'image k' for the k-th entry given as a matrix.
%   images is a cell array of matrices and file names, a folder (every
%   image file in it, in the order of the names) or one file name.
%   Integer classes are scaled by their largest value; other values are
%   kept as they are (doubles in 0..255 stay in 0..255). Transparent
%   pixels of a file are laid onto white. RGB becomes gray with the
%   weights of frontEndParameters. With verbose true, a progress line
%   counts the images.
%
%   Errors: learnTemplate:badInput, learnTemplate:noImages,
%   learnTemplate:unreadableFile, learnTemplate:badImage (see learnTemplate).

if ischar(images) || (isa(images, 'string') && isscalar(images))
  images = char(images);
  if exist(images, 'dir')
    images = imageFilesIn(images);
  else
    images = {images};
  end
elseif ~iscell(images)
  error('learnTemplate:badInput', 'images must be a cell array of images or file names, a folder or a file name');
end
if isempty(images)
  error('learnTemplate:noImages', 'no images were given');
end
gray = cell(1, numel(images));
names = cell(1, numel(images));
for k = 1:numel(images)
  entry = images{k};
  if ischar(entry) || (isa(entry, 'string') && isscalar(entry))
    names{k} = char(entry);
    entry = readImageFile(names{k});
  else
    names{k} = sprintf('image %d', k);
  end
  gray{k} = resizeImage(toGray(entry, names{k}), imageSize);
  progressLine(verbose, 'reading image', k, numel(images));
end
end

function files = imageFilesIn(folder)
extensions = {'.png', '.jpg', '.jpeg', '.bmp', '.tif', '.tiff', '.gif', '.pgm', '.ppm', '.pbm'};
listing = dir(folder);
% Every folder that can be read lists at least itself ('.').
if isempty(listing)
  error('learnTemplate:unreadableFile', 'cannot read the folder %s (no permission to list it?)', folder);
end
files = {};
for k = 1:numel(listing)
  [~, ~, ext] = fileparts(listing(k).name);
  if ~listing(k).isdir && any(strcmpi(ext, extensions))
    files{end + 1} = fullfile(folder, listing(k).name); %#ok<AGROW>
  end
end
if isempty(files)
  error('learnTemplate:noImages', 'the folder %s holds no image files (%s)', folder, strjoin(extensions, ' '));
end
files = sort(files);
end

function img = readImageFile(file)
if ~exist(file, 'file')
  error('learnTemplate:unreadableFile', 'no such file or folder: %s', file);
end
[fid, message] = fopen(file, 'r');
if fid < 0
  error('learnTemplate:unreadableFile', 'cannot open %s: %s', file, message);
end
fclose(fid);
try
  [img, map, alpha] = imread(file);
catch %#ok<CTCH>
  % Octave leaves the transparency of some kinds of file undefined.
  try
    [img, map] = imread(file);
    alpha = [];
  catch err
    error('learnTemplate:unreadableFile', 'cannot read %s as an image: %s', file, err.message);
  end
end
if ~isempty(map)
  % An indexed image: look its pixels up in the colour map (indices of
  % integer or logical class count from 0, those of class double from 1).
  index = double(img) + ~isfloat(img);
  img = reshape(map(index, :), [size(index) size(map, 2)]);
end
if ~isempty(alpha)
  % Transparent parts often hold black: lay the picture onto white.
  alpha = repmat(toUnit(alpha), [1 1 size(img, 3)]);
  img = toUnit(img) .* alpha + frontEndParameters(1).background * (1 - alpha);
end
end

function v = toUnit(v)
if isinteger(v)
  v = double(v) / double(intmax(class(v)));
else
  v = double(v);
end
end

function img = toGray(img, name)
kinds = (isnumeric(img) || islogical(img)) && ~isempty(img) && ndims(img) <= 3;
if kinds
  kinds = any(size(img, 3) == [1 3]) && size(img, 1) >= 2 && size(img, 2) >= 2 && isreal(img);
end
if ~kinds
  error('learnTemplate:badImage', '%s is not a grayscale or RGB image of at least 2x2 pixels', name);
end
img = toUnit(img);
if ~all(isfinite(img(:)))
  error('learnTemplate:badImage', '%s holds values that are not finite', name);
end
if size(img, 3) == 3
  w = frontEndParameters(1).grayWeights;
  img = w(1) * img(:, :, 1) + w(2) * img(:, :, 2) + w(3) * img(:, :, 3);
end
end
