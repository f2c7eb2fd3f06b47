function test_pictures
% writeTemplatePictures writes 8-bit PNGs enlarged scale times: the
% template (ink where the elements' symbols are), the images with their
% sketches in red under a label strip, ordered and limited as asked, steps
% where tile k holds the first k elements (the k-th in red), and the score
% plot. Images in 0..255 are shown by their own range. Bad arguments give
% their identifiers.
folder = tempname();
cleanup = onCleanup(@() rmdir(folder, 's'));
sizeX = 12;
sizeY = 10;
scale = 3;
opts = tavrinCore('options', 'imageSize', [sizeX sizeY], 'numOrient', 4, 'halfSize', 1, 'locationShiftLimit', 0);
result.options = opts;
result.elements = struct('orient', [0; 2; 1], 'x', [3; 8; 10], 'y', [4; 3; 7], 'mean', [3; 2.5; 2], ...
                         'gain', [1; 0.5; -0.2]);
symbols = tavrinCore('elementSymbols', opts);
inkAt = [3 4; 6 2; 9 7; 11 9; 5 5];   % one inked pixel per image
scores = [5; 1; 4; 2; 3];
numImage = size(inkAt, 1);
result.images = cell(1, numImage);
result.imageSketches = cell(1, numImage);
for k = 1:numImage
  result.images{k} = 0.5 * ones(sizeX, sizeY);
  result.imageSketches{k} = zeros(sizeX, sizeY);
  result.imageSketches{k}(inkAt(k, 1), inkAt(k, 2)) = 1;
end
result.images{5} = 127.5 * ones(sizeX, sizeY);   % 0..255: the same gray
result.images{5}(1) = 255;
result.imageScore = scores;
result.names = {'a.png', 'b.png', 'c.png', 'd.png', 'e.png'};

files = writeTemplatePictures(result, folder, scale, 'order', 'descend');
template = imread(files.template);
assert(isa(template, 'uint8') && isequal(size(template), scale * [sizeX sizeY]), 'template.png has size %s', ...
       mat2str(size(template)));
drawn = drawElements([sizeX sizeY], result.elements.orient, result.elements.x, result.elements.y, symbols);
assert(isequal(double(template) < 128, kron(drawn > 0.5, true(scale))), 'template.png is dark elsewhere than at the symbols');

% images.png: labels of two lines (13 rows), tiles by descending score.
picture = double(imread(files.images)) / 255;
strip = 13;
[numCols, numRows] = deal(3, 2);
assert(isequal(size(picture), [scale * [numRows * (strip + sizeX + 1) - 1, numCols * (sizeY + 1) - 1], 3]), ...
       'images.png has size %s', mat2str(size(picture)));
[~, order] = sort(scores, 'descend');
for t = 1:numImage
  k = order(t);
  top = floor((t - 1) / numCols) * (strip + sizeX + 1);
  left = mod(t - 1, numCols) * (sizeY + 1);
  at = squeeze(picture(scale * (top + strip + inkAt(k, 1)), scale * (left + inkAt(k, 2)), :))';
  beside = squeeze(picture(scale * (top + strip + inkAt(k, 1)), scale * (left + mod(inkAt(k, 2), sizeY) + 1), :))';
  assert(at(1) > 0.5 && all(at(2:3) < 0.2), 'tile %d of images.png is not red at the ink of image %d', t, k);
  assert(all(abs(beside - 0.7) < 0.02), 'tile %d of images.png is not the gray of image %d beside its ink', t, k);
  label = picture(scale * top + (1:scale * strip), scale * left + (1:scale * sizeY), 1);
  assert(any(label(:) < 0.2), 'tile %d of images.png has no label', t);
end

% At most maxTiles tiles; ascending order puts the lowest score first.
files = writeTemplatePictures(result, folder, scale, 'maxTiles', 2, 'order', 'ascend');
picture = double(imread(files.images)) / 255;
assert(isequal(size(picture, 2), scale * (2 * (sizeY + 1) - 1)) && size(picture, 1) == scale * (strip + sizeX), ...
       'maxTiles 2 gives images.png of size %s', mat2str(size(picture)));
at = squeeze(picture(scale * (strip + inkAt(2, 1)), scale * inkAt(2, 2), :))';
assert(at(1) > 0.5 && all(at(2:3) < 0.2), 'the lowest score is not the first tile');

% steps.png: one line of label (7 rows); tile k dark at elements 1..k-1,
% red at element k, white where only later elements are. With maxTiles 2,
% the first and the last step.
picture = double(imread(files.steps)) / 255;
strip = 7;
e = result.elements;
assert(size(picture, 1) == scale * (strip + sizeX) && ...
       picture(scale * (strip + e.x(3)), scale * (sizeY + 1 + e.y(3)), 2) < 0.2, ...
       'maxTiles 2 does not give steps 1 and 3');
files = writeTemplatePictures(result, folder, scale);
picture = double(imread(files.steps)) / 255;
assert(isequal(size(picture), [scale * [2 * (strip + sizeX + 1) - 1, 2 * (sizeY + 1) - 1], 3]), ...
       'steps.png has size %s', mat2str(size(picture)));
for k = 1:2
  top = floor((k - 1) / 2) * (strip + sizeX + 1);
  left = mod(k - 1, 2) * (sizeY + 1);
  for j = 1:3
    pixel = squeeze(picture(scale * (top + strip + e.x(j)), scale * (left + e.y(j)), :))';
    if j < k
      assert(all(pixel < 0.2), 'tile %d of steps.png is not dark at element %d', k, j);
    elseif j == k
      assert(pixel(1) > 0.5 && all(pixel(2:3) < 0.2), 'tile %d of steps.png is not red at its element', k);
    else
      assert(all(pixel > 0.9), 'tile %d of steps.png shows element %d, selected later', k, j);
    end
  end
end

plot = double(imread(files.scores)) / 255;
blue = plot(:, :, 3) > 0.6 & plot(:, :, 1) < 0.3;
red = plot(:, :, 1) > 0.7 & plot(:, :, 2) < 0.3;
assert(isequal(size(plot), [300 560 3]) && any(blue(:)) && any(red(:)), 'scores.png has size %s or no mean or gain line', mat2str(size(plot)));

bad = {
  {folder, 0},                 'writeTemplatePictures:badScale'
  {folder, 2.5},               'writeTemplatePictures:badScale'
  {folder, [2 2]},             'writeTemplatePictures:badScale'
  {folder, Inf},               'writeTemplatePictures:badScale'
  {folder, 'maxTiles', 0},     'writeTemplatePictures:badOption'
  {folder, 'order', 'up'},     'writeTemplatePictures:badOption'
  {folder, 'colour', 1},       'writeTemplatePictures:badOption'
  {''},                        'writeTemplatePictures:badFolder'
  {42},                        'writeTemplatePictures:badFolder'
  {fullfile(files.template, 'inside')}, 'writeTemplatePictures:badFolder'
};
for k = 1:size(bad, 1)
  assertError(@() writeTemplatePictures(result, bad{k, 1}{:}), bad{k, 2});
end
assertError(@() writeTemplatePictures(42, folder), 'writeTemplatePictures:badResult');
assertError(@() writeTemplatePictures(rmfield(result, 'images'), folder), 'writeTemplatePictures:badResult');
end
