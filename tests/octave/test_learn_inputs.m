function test_learn_inputs
% One picture given in every accepted form (matrices of several classes,
% RGB, grayscale, RGB, indexed and transparent files, a folder) becomes the
% same grayscale image, and each image keeps its name. Transparent parts,
% black underneath, are laid onto white.
folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() rmdir(folder, 's'));
[x, y] = ndgrid(1:40, 1:40);
gray8 = uint8(255 * (abs(x - 20) + abs(y - 20) > 10));   % a dark diamond on white
map = [0 0 0; 1 1 1];
imwrite(gray8, fullfile(folder, 'a_gray.png'));
imwrite(repmat(gray8, [1 1 3]), fullfile(folder, 'b_rgb.png'));
imwrite(double(gray8 > 0) + 1, map, fullfile(folder, 'c_indexed.png'));
imwrite(zeros([size(gray8) 3], 'uint8'), fullfile(folder, 'd_transparent.png'), 'Alpha', 255 - gray8);
expected = double(gray8) / 255;
forms = {gray8, expected, gray8 > 0, uint16(expected * 65535), repmat(gray8, [1 1 3]), ...
         fullfile(folder, 'a_gray.png'), fullfile(folder, 'b_rgb.png'), fullfile(folder, 'c_indexed.png'), ...
         fullfile(folder, 'd_transparent.png')};
opts = struct('numOrient', 8, 'halfSize', 3, 'numElement', 2, 'imageSize', [40 40]);
results = {learnTemplate(forms, opts), learnTemplate(folder, opts)};
for r = 1:numel(results)
  for k = 1:numel(results{r}.images)
    assert(max(abs(results{r}.images{k}(:) - expected(:))) < 1e-9, 'call %d, image %d differs', r, k);
  end
end
assert(isequal(results{1}.names, [{'image 1', 'image 2', 'image 3', 'image 4', 'image 5'}, forms(6:9)]), ...
       'the names of the images are wrong');
% A folder's images are named within it, so a template keeps no path of the machine.
assert(isequal(results{2}.names, {'a_gray.png', 'b_rgb.png', 'c_indexed.png', 'd_transparent.png'}), ...
       'the folder is not read in the order of the file names, named within it');
end
