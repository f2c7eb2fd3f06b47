function out = resizeImage(img, outSize)
% RESIZEIMAGE  Resizes a grayscale image with core functions only.
%   out = resizeImage(img, [rows cols]) samples img (a double matrix of at
%   least 2x2 pixels, as interp2 needs) at the centres of the output pixels
%   by bilinear interpolation. When shrinking, the image is first smoothed
%   with a Gaussian whose width grows with the shrink factor, so that fine
%   detail does not alias.

[r, c] = size(img);
factor = [r c] ./ outSize;
sigma = 0.5 * sqrt(max(factor .^ 2 - 1, 0));   % 0 when not shrinking
img = gaussianSmooth(img, sigma);
% Output pixel k covers input coordinates (k-1)*f+0.5 .. k*f+0.5.
xq = min(max(((1:outSize(1)) - 0.5) * factor(1) + 0.5, 1), r);
yq = min(max(((1:outSize(2)) - 0.5) * factor(2) + 0.5, 1), c);
[yy, xx] = meshgrid(yq, xq);
out = interp2(1:c, 1:r, img, yy, xx, 'linear');
end

function img = gaussianSmooth(img, sigma)
% Separable smoothing, rows then columns, with replicated borders.
for dim = 1:2
  if sigma(dim) > 0
    radius = ceil(3 * sigma(dim));
    kernel = exp(-(-radius:radius) .^ 2 / (2 * sigma(dim) ^ 2));
    kernel = kernel / sum(kernel);
    padded = replicatePad(img, radius);
    if dim == 1
      img = conv2(padded(:, radius + 1:end - radius), kernel(:), 'valid');
    else
      img = conv2(padded(radius + 1:end - radius, :), kernel, 'valid');
    end
  end
end
end
