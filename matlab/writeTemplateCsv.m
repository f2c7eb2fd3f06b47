function files = writeTemplateCsv(result, folder, scored)
% WRITETEMPLATECSV  The elements and the image scores as CSV files.
%   files = writeTemplateCsv(result, folder) writes, into folder (made if
%   missing):
%     elements.csv  step,orient,x,y,mean,gain: one row per element in the
%                   order of selection; step and x, y count from 1, orient
%                   from 0
%     scores.csv    image,name,score: one row per training image, image
%                   counting from 1
%   files = writeTemplateCsv(result, folder, scored) writes scores.csv for
%   the images that scoreImages scored instead (with scored, its second
%   output). Numbers read back exactly (up to 17 digits; NaN, Inf and -Inf
%   as such); names are quoted, with inner quotes doubled, as spreadsheets
%   and pandas read them. The files are those the Python front writes.
%   files is a struct with the full names: elements, scores.
%
%   Errors: writeTemplateCsv:badResult, writeTemplateCsv:badScored,
%   writeTemplateCsv:badFolder (not a non-empty text),
%   writeTemplateCsv:cannotWrite (the folder cannot be made or a file
%   cannot be written).
%
%   See also WRITETEMPLATE, SCOREIMAGES.

if nargin < 3
  files = tavrinCore('writeTemplateCsv', result, folder);
else
  files = tavrinCore('writeTemplateCsv', result, folder, scored);
end
end
