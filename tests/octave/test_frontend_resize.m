function test_frontend_resize
% Resizing in the core, through tavrinCore('readImages'): a constant image
% stays constant, pixel centres map linearly (enlarging a ramp gives the
% ramp sampled at the new centres), and an image of the size asked for
% comes back as it was. Without imageSize the images keep their own size
% when they all share one of at most 400 pixels a side, else 80 x 80.
quiet = {'verbose', false};
cases = {[30 20], [60 45]; [30 20], [12 7]; [7 9], [21 27]};
for k = 1:size(cases, 1)
  inSize = cases{k, 1};
  outSize = cases{k, 2};
  flat = tavrinCore('readImages', {0.3 * ones(inSize)}, 'imageSize', outSize, quiet{:});
  assert(isequal(size(flat{1}), outSize), 'size %dx%d instead of %dx%d', size(flat{1}), outSize);
  assert(max(abs(flat{1}(:) - 0.3)) < 1e-12, 'a constant image changed');
end
ramp = repmat((1:10)', 1, 8);
big = tavrinCore('readImages', {ramp}, 'imageSize', [30 8], quiet{:});
% Output row k has its centre at input row (k - 0.5) / 3 + 0.5.
inside = 3:28;
expected = (inside - 0.5) / 3 + 0.5;
assert(max(abs(big{1}(inside, 2) - expected')) < 1e-12, 'a ramp is not resampled linearly');
same = tavrinCore('readImages', {ramp / 10}, 'imageSize', [10 8], quiet{:});
assert(isequal(same{1}, ramp / 10), 'an image of the size asked for changed');

% images, then the imageSize they get when none is given
native = {
  {ones(40), ones(40)},          [40 40]
  {ones(40), ones(41, 40)},      [80 80]
  {ones(300, 400)},              [300 400]
  {ones(401, 30)},               [80 80]
};
for k = 1:size(native, 1)
  [gray, ~, opts] = tavrinCore('readImages', native{k, 1}, quiet{:});
  assert(isequal(opts.imageSize, native{k, 2}) && all(cellfun(@(g) isequal(size(g), native{k, 2}), gray)), ...
         'case %d: imageSize %s instead of %s', k, mat2str(opts.imageSize), mat2str(native{k, 2}));
end
end
