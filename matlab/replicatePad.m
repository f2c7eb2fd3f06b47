function padded = replicatePad(img, p)
% REPLICATEPAD  Pads a 2-D array by p pixels on every side, repeating the
%   border pixels, so that filtering does not see a false edge at the border.
[r, c] = size(img);
padded = img(min(max(1 - p:r + p, 1), r), min(max(1 - p:c + p, 1), c));
end
