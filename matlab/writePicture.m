function writePicture(img, file, scale)
% WRITEPICTURE  Writes an image of values in [0, 1] as an 8-bit PNG,
%   enlarged scale times by copying pixels (values outside are clipped).
rows = ceil((1:scale * size(img, 1)) / scale);
cols = ceil((1:scale * size(img, 2)) / scale);
imwrite(uint8(round(255 * min(max(img(rows, cols, :), 0), 1))), file);
end
