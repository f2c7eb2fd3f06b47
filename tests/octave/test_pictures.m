function test_pictures
% writeTemplatePictures writes, through the core, 8-bit RGB PNGs enlarged
% scale times: the template (ink where the elements stand), the images with
% their sketches in red, ordered and limited as asked and said so on the
% console, the steps (the newest element in red), and the score plot.
% Bad arguments give their identifiers.
folder = tempname();
cleanup = onCleanup(@() rmdir(folder, 's'));
sizeX = 12;
sizeY = 10;
scale = 3;
opts = tavrinCore('options', 'imageSize', [sizeX sizeY], 'numOrient', 4, 'halfSize', 1, 'locationShiftLimit', 0);
result.options = opts;
result.elements = struct('orient', [0; 2; 1], 'x', [3; 8; 10], 'y', [4; 3; 7], 'mean', [3; 2.5; 2], ...
                         'gain', [1; 0.5; -0.2]);
inkAt = [3 4; 6 2; 9 7; 11 9; 5 5];   % one inked pixel per image
scores = [5; 1; 4; 2; 3];
gray = [0; 0.1; 0.2; 0.3; 0.4];        % each image its own gray, to tell the tiles apart
numImage = size(inkAt, 1);
result.images = cell(1, numImage);
result.imageSketches = cell(1, numImage);
for k = 1:numImage
  result.images{k} = gray(k) * ones(sizeX, sizeY);
  result.imageSketches{k} = zeros(sizeX, sizeY);
  result.imageSketches{k}(inkAt(k, 1), inkAt(k, 2)) = 1;
end
result.imageScore = scores;
result.names = {'a.png', 'b.png', 'c.png', 'd.png', 'e.png'};

[console, files] = evalc('writeTemplatePictures(result, folder, scale, ''order'', ''descend'')');
assert(isempty(console), 'a grid that shows everything prints %s', console);
template = imread(files.template);
assert(isa(template, 'uint8') && isequal(size(template), [scale * [sizeX sizeY] 3]), ...
       'template.png has size %s', mat2str(size(template)));
e = result.elements;
for j = 1:3
  assert(all(template(scale * e.x(j) - 1, scale * e.y(j) - 1, :) < 128), 'template.png is white at element %d', j);
end
assert(all(all(template(1:scale, 1:scale, :) == 255)), 'template.png is dark in a corner without elements');

% images.png: every image's gray (faded: 0.4 + 0.6 gray) over most of a
% tile, and red ink.
picture = imread(files.images);
levels = round(255 * (0.4 + 0.6 * gray));
tile = @(picture, k) sum(sum(all(picture == levels(k), 3))) > scale^2 * sizeX * sizeY / 2;
for k = 1:numImage
  assert(tile(picture, k), 'images.png lacks image %d', k);
end
assert(any(any(picture(:, :, 1) > 150 & picture(:, :, 2) < 60)), 'images.png has no red sketch');

% At most maxTiles tiles, said on the console; ascending order shows the
% lowest scores.
[console, files] = evalc('writeTemplatePictures(result, folder, scale, ''maxTiles'', 2, ''order'', ''ascend'')');
assert(~isempty(strfind(console, '2 of 5 images shown')) && ~isempty(strfind(console, '2 of 3 steps shown')), ...
       'the console says %s', console);
picture = imread(files.images);
shown = arrayfun(@(k) tile(picture, k), 1:numImage);
assert(isequal(shown, scores' <= 2), 'maxTiles 2 ascending shows the images %s', mat2str(find(shown)));

% steps.png: red where the newest element of a tile stands.
steps = imread(files.steps);
assert(any(any(steps(:, :, 1) > 150 & steps(:, :, 2) < 60)), 'steps.png has no red element');

plot = double(imread(files.scores)) / 255;
blue = plot(:, :, 3) > 0.6 & plot(:, :, 1) < 0.3;
red = plot(:, :, 1) > 0.7 & plot(:, :, 2) < 0.3;
assert(any(blue(:)) && any(red(:)), 'scores.png has no mean or gain line');

bad = {
  {folder, 0},                 'writeTemplatePictures:badScale'
  {folder, 2.5},               'writeTemplatePictures:badScale'
  {folder, [2 2]},             'writeTemplatePictures:badScale'
  {folder, Inf},               'writeTemplatePictures:badScale'
  {folder, 'maxTiles', 0},     'writeTemplatePictures:badOption'
  {folder, 'order', 'up'},     'writeTemplatePictures:badOption'
  {folder, 'colour', 1},       'writeTemplatePictures:badOption'
  {folder, 'maxTiles'},        'writeTemplatePictures:badOption'
  {''},                        'writeTemplatePictures:badFolder'
  {42},                        'writeTemplatePictures:badFolder'
  {fullfile(files.template, 'inside')}, 'writeTemplatePictures:cannotWrite'
};
for k = 1:size(bad, 1)
  assertError(@() writeTemplatePictures(result, bad{k, 1}{:}), bad{k, 2}, 'case %d', k);
end
assertError(@() writeTemplatePictures(42, folder), 'writeTemplatePictures:badResult');
assertError(@() writeTemplatePictures(rmfield(result, 'images'), folder), 'writeTemplatePictures:badResult');
short = result;
short.imageSketches = short.imageSketches(1:4);
assertError(@() writeTemplatePictures(short, folder), 'writeTemplatePictures:badResult');

% drawScoredImages: its own identifiers.
scored = struct('score', 1, 'orient', e.orient', 'x', e.x', 'y', e.y', 'localMax', [1 1 1], ...
                'images', {result.images(1)}, 'names', {{'s.png'}});
file = fullfile(folder, 'new', 'scored.png');
[written, sketches] = drawScoredImages(result, scored, file);
assert(strcmp(written, file) && exist(file, 'file') == 2 && any(sketches{1}(:) > 0), 'drawScoredImages drew nothing');
assertError(@() drawScoredImages(result, rmfield(scored, 'localMax'), file), 'drawScoredImages:badScored');
assertError(@() drawScoredImages(rmfield(result, 'elements'), scored, file), 'drawScoredImages:badResult');
assertError(@() drawScoredImages(result, scored, file, 0), 'drawScoredImages:badScale');
assertError(@() drawScoredImages(result, scored, file, 'order', 1), 'drawScoredImages:badOption');
assertError(@() drawScoredImages(result, scored, fullfile(files.template, 'x.png')), 'drawScoredImages:cannotWrite');
end
