function test_pictures
% writeTemplatePictures writes the template, the images with their sketches
% in red, and the step sketches as PNGs enlarged scale times, tiled
% ceil(sqrt(n)) to a row with 1-pixel gaps, the ink where it was drawn.
folder = tempname();
cleanup = onCleanup(@() rmdir(folder, 's'));
sizeX = 12;
sizeY = 10;
scale = 3;
inkAt = [3 4; 6 2; 9 7; 11 9; 5 5];   % one inked pixel per image
numImage = size(inkAt, 1);
result.templateSketch = zeros(sizeX, sizeY);
result.templateSketch(inkAt(1, 1), inkAt(1, 2)) = 1;
result.images = cell(1, numImage);
result.imageSketches = cell(1, numImage);
for k = 1:numImage
  result.images{k} = 0.5 * ones(sizeX, sizeY);
  result.imageSketches{k} = zeros(sizeX, sizeY);
  result.imageSketches{k}(inkAt(k, 1), inkAt(k, 2)) = 1;
end
result.stepSketches = result.imageSketches(1:3);
files = writeTemplatePictures(result, folder, scale);

template = imread(files.template);
assert(isequal(size(template), scale * [sizeX sizeY]), 'template.png has size %s', mat2str(size(template)));
dark = double(template) < 128;
assert(isequal(find(dark), find(enlarge(result.templateSketch > 0, scale))), ...
       'template.png is dark elsewhere than at the inked pixel');

checks = {files.images, result.imageSketches, 3; files.steps, result.stepSketches, 1};
for c = 1:size(checks, 1)
  picture = double(imread(checks{c, 1})) / 255;
  sketches = checks{c, 2};
  numCols = ceil(sqrt(numel(sketches)));
  numRows = ceil(numel(sketches) / numCols);
  [rows, cols, channels] = size(picture);
  assert(isequal([rows cols channels], [scale * [numRows * (sizeX + 1) - 1, numCols * (sizeY + 1) - 1], checks{c, 3}]), ...
         '%s has size %s', checks{c, 1}, mat2str(size(picture)));
  for k = 1:numel(sketches)
    top = floor((k - 1) / numCols) * (sizeX + 1);
    left = mod(k - 1, numCols) * (sizeY + 1);
    at = squeeze(picture(scale * (top + inkAt(k, 1)), scale * (left + inkAt(k, 2)), :))';
    beside = squeeze(picture(scale * (top + inkAt(k, 1)), scale * (left + mod(inkAt(k, 2), sizeY) + 1), :))';
    if checks{c, 3} == 3
      assert(at(1) > 0.5 && all(at(2:3) < 0.2), 'tile %d of images.png is not red at its ink', k);
      assert(all(abs(beside - beside(1)) < 0.02) && beside(1) > 0.5, 'tile %d of images.png is not gray beside its ink', k);
    else
      assert(at < 0.5 && beside > 0.5, 'tile %d of steps.png is not dark at its ink only', k);
    end
  end
end

badScale = {0, 2.5, [2 2]};
for k = 1:numel(badScale)
  assertError(@() writeTemplatePictures(result, folder, badScale{k}), 'writeTemplatePictures:badScale');
end
assertError(@() writeTemplatePictures(result, fullfile(files.template, 'inside')), 'writeTemplatePictures:badFolder');
end

function big = enlarge(img, scale)
big = kron(img, ones(scale));
end

function assertError(f, id)
try
  f();
  caught = '';
catch err
  caught = err.identifier;
end
assert(strcmp(caught, id), 'expected %s, got ''%s''', id, caught);
end
