function test_pictures_demo
% The demo learns the default letters and writes its three pictures, at 4
% times the size of the images, with the template drawn.
folder = tempname();
cleanup = onCleanup(@() rmdir(folder, 's'));
result = tavrinDemo(folder);
assert(numel(result.elements.x) == result.options.numElement, 'the demo selected %d elements', ...
       numel(result.elements.x));
template = imread(fullfile(folder, 'template.png'));
assert(isequal(size(template), 4 * result.options.imageSize), 'template.png has size %s', mat2str(size(template)));
assert(any(template(:) < 128), 'template.png is blank');
for name = {'images.png', 'steps.png'}
  picture = imread(fullfile(folder, name{1}));
  assert(~isempty(picture) && any(picture(:) < 128), '%s is blank', name{1});
end
end
