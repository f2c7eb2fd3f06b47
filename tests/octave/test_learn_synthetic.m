function test_learn_synthetic
% learnTemplate on images of three line segments, each moved across itself
% by -L, 0 or L pixels (within the shift limit), differently in every image: every segment is found, every element lies on a segment with its
% orientation and within the shift limit of the segment's mean place, and
% each image's sketch follows that image's own segment. Once with options
% given at 64 pixels, once at 128 pixels with the defaults, which must
% scale so that the elements are as large and may move as far, in
% proportion (the defaults of 64 pixels could not follow the shifts there).
numOrient = 8;
% options, and the shift in pixels: about 4% of the image in both
setups = {struct('numOrient', numOrient, 'halfSize', 3, 'locationShiftLimit', 3, 'subsampleStep', 1, ...
                 'numElement', 6, 'imageSize', [64 64]), 3
          struct('numOrient', numOrient, 'numElement', 6, 'imageSize', [128 128], 'verbose', false), 5};
for k = 1:size(setups, 1)
  learnSegments(setups{k, :}, numOrient);
end
end

function learnSegments(opts, L, numOrient)
scale = opts.imageSize(1) / 64;
% orientation, centre x, centre y, half length
parts = [0 18 32 12; 4 36 50 10; 2 44 22 10] .* [1 scale scale scale];
numImage = 6;
shifts = L * (mod((1:numImage)' * [1 2 4], 3) - 1);   % pixels across each segment
images = cell(1, numImage);
for i = 1:numImage
  images{i} = drawSegments(opts.imageSize, parts, shifts(i, :), numOrient);
end
result = learnTemplate(images, opts);

e = result.elements;
assert(numel(e.x) == opts.numElement, 'selected %d of %d elements', numel(e.x), opts.numElement);
found = false(1, size(parts, 1));
for k = 1:numel(e.x)
  [across, along] = offsets(parts, e.x(k), e.y(k), numOrient);
  turn = abs(mod(e.orient(k) - parts(:, 1) + numOrient / 2, numOrient) - numOrient / 2);
  onPart = abs(across) <= L + 0.5 & abs(along) <= parts(:, 4) & turn <= 1;
  assert(any(onPart), 'element %d (orient %d, x %d, y %d) lies on no segment', ...
         k - 1, e.orient(k), e.x(k), e.y(k));
  found = found | onPart';
end
assert(all(found), 'segments %s were not found', mat2str(find(~found)));

% With deformedDrawCount = numElement every sketch shows the image's own
% segments: the ink of segment p sits at its shift in that image.
for i = 1:numImage
  [xs, ys, ink] = find(result.imageSketches{i});
  for p = 1:size(parts, 1)
    [across, along] = offsets(parts(p, :), xs, ys, numOrient);
    near = abs(across) <= L + 1.5 & abs(along) <= parts(p, 4);
    if any(near)
      place = sum(ink(near) .* across(near)') / sum(ink(near));
      assert(abs(place - shifts(i, p)) < 1, 'image %d draws segment %d at %.2f instead of %d', ...
             i, p, place, shifts(i, p));
    end
  end
end
assert(all(isfinite(result.imageScore)) && numel(result.imageScore) == numImage, 'bad image scores');
end

function img = drawSegments(imageSize, parts, shifts, numOrient)
% Dark anti-aliased lines about 2 pixels wide on white; segment p is moved
% by shifts(p) pixels along its shift direction.
[x, y] = ndgrid(1:imageSize(1), 1:imageSize(2));
img = ones(imageSize);
for p = 1:size(parts, 1)
  [across, along] = offsets(parts(p, :), x(:)', y(:)', numOrient);
  distance = max(abs(across - shifts(p)) - 0.5, 0) + max(abs(along) - parts(p, 4), 0);
  img = min(img, reshape(min(distance, 1), imageSize));
end
end

function [across, along] = offsets(parts, x, y, numOrient)
% Offsets of points (row vectors x, y) from each segment's centre (one row
% per segment), across the segment (along its shift direction) and along it.
theta = parts(:, 1) * 3.1415926 / numOrient;
dx = bsxfun(@minus, x(:)', parts(:, 2));
dy = bsxfun(@minus, y(:)', parts(:, 3));
across = bsxfun(@times, dx, cos(theta)) + bsxfun(@times, dy, sin(theta));
along = bsxfun(@times, -dx, sin(theta)) + bsxfun(@times, dy, cos(theta));
end
