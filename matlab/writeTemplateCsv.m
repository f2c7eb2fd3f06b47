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
%   as such); names are quoted,
%   with inner quotes doubled, as spreadsheets and pandas read them.
%
%   Errors: writeTemplateCsv:badResult, writeTemplateCsv:badFolder,
%   writeTemplateCsv:cannotWrite.
%
%   See also WRITETEMPLATE, SCOREIMAGES.

caller = 'writeTemplateCsv';
checkTemplate(result, {'elements'}, caller);
if nargin < 3
  checkTemplate(result, {'names', 'imageScore'}, caller);
  scored = struct('names', {result.names}, 'score', result.imageScore);
end
folder = pictureOptions(caller, folder, [80 80], {});
files.elements = fullfile(folder, 'elements.csv');
files.scores = fullfile(folder, 'scores.csv');
e = result.elements;
rows = cell(1, numel(e.orient));
for k = 1:numel(e.orient)
  rows{k} = strjoin([{sprintf('%d', k)}, cellfun(@csvNumber, {e.orient(k), e.x(k), e.y(k), e.mean(k), e.gain(k)}, ...
                                                 'UniformOutput', false)], ',');
end
writeLines(files.elements, [{'step,orient,x,y,mean,gain'}, rows]);
rows = cell(1, numel(scored.names));
for k = 1:numel(scored.names)
  rows{k} = sprintf('%d,"%s",%s', k, strrep(scored.names{k}, '"', '""'), csvNumber(scored.score(k)));
end
writeLines(files.scores, [{'image,name,score'}, rows]);
end

function text = csvNumber(v)
% NaN, Inf and -Inf as spreadsheets and pandas read them.
text = numberText(v);
if ~isfinite(v)
  text = sprintf('%g', v);
end
end

function writeLines(file, lines)
[fid, message] = fopen(file, 'w');
if fid < 0
  error('writeTemplateCsv:cannotWrite', 'cannot write %s: %s', file, message);
end
fprintf(fid, '%s\n', lines{:});
fclose(fid);
end
