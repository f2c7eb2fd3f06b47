function writeDetectionsCsv(d, file)
% WRITEDETECTIONSCSV  The detections of detectTemplate as a CSV file.
%   writeDetectionsCsv(d, file) writes image,name,rank,score,row,col,
%   height,width,scale: one row per detection, image, row and col counted
%   from 1, names quoted with inner quotes doubled, numbers that read back
%   exactly. The bytes are those `tavrin detect` prints and the Python
%   front's write_detections_csv writes for the same detections.
%
%   Errors: writeDetectionsCsv:badDetections when d is not what
%   detectTemplate returns, writeDetectionsCsv:badFolder (file is not a
%   non-empty text), writeDetectionsCsv:cannotWrite.
%
%   See also DETECTTEMPLATE.

tavrinCore('writeDetectionsCsv', d, file);
end
