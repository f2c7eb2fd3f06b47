function test_frontend_resize
% resizeImage keeps a constant image constant and maps pixel centres
% linearly: enlarging a ramp gives the ramp sampled at the new centres.
cases = {[30 20], [60 45]; [30 20], [12 7]; [7 9], [21 27]};
for k = 1:size(cases, 1)
  inSize = cases{k, 1};
  outSize = cases{k, 2};
  flat = resizeImage(0.3 * ones(inSize), outSize);
  assert(isequal(size(flat), outSize), 'size %dx%d instead of %dx%d', size(flat), outSize);
  assert(max(abs(flat(:) - 0.3)) < 1e-12, 'a constant image changed');
end
ramp = repmat((1:10)', 1, 4);
big = resizeImage(ramp, [30 4]);
% Output row k has its centre at input row (k - 0.5) / 3 + 0.5.
inside = 3:28;
expected = (inside - 0.5) / 3 + 0.5;
assert(max(abs(big(inside, 2) - expected')) < 1e-12, 'a ramp is not resampled linearly');
end
