function test_pictures_demo
% The demo learns the default letters and writes its pictures as 8-bit
% PNGs (the template at 4 times the size of the images), its template file
% and tables; scoring the letters with the template read back from the
% file gives the demo's image scores bit for bit.
folder = tempname();
cleanup = onCleanup(@() rmdir(folder, 's'));
result = tavrinDemo(folder);
assert(numel(result.elements.x) == result.options.numElement, 'the demo selected %d elements', ...
       numel(result.elements.x));
template = imread(fullfile(folder, 'template.png'));
assert(isequal(size(template), [4 * result.options.imageSize 3]), 'template.png has size %s', mat2str(size(template)));
assert(any(template(:) < 128), 'template.png is blank');
for name = {'template.png', 'images.png', 'steps.png', 'scores.png'}
  picture = imread(fullfile(folder, name{1}));
  assert(isa(picture, 'uint8') && any(picture(:) < 128), '%s is blank or not 8-bit', name{1});
end
for name = {'template.json', 'elements.csv', 'scores.csv'}
  assert(exist(fullfile(folder, name{1}), 'file') == 2, 'the demo wrote no %s', name{1});
end
dataFolder = fullfile(fileparts(which('tavrinDemo')), 'data');
score = scoreImages(readTemplate(fullfile(folder, 'template.json')), dataFolder, 'verbose', false);
assert(isequal(score, result.imageScore), 'the letters score otherwise with the template read back');
end
