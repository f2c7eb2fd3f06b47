function test_detect
% detectTemplate finds a demo letter pasted into a larger page at its place
% and size, reports scoreImages' score of its box, writes a table that
% reads back, finds a leaning copy at its slant, and refuses bad options and pages too small for the
% template with their identifiers.
r = learnTemplate(fullfile(fileparts(mfilename('fullpath')), '..', '..', 'matlab', 'data'), 'verbose', false);
letter = r.images{4};
page = ones(200, 260);
page(61:140, 91:170) = letter;  % at scale 1, rows 61..140, columns 91..170
d = detectTemplate(r, {page});
assert(numel(d.score) == 1, 'expected one detection, got %d', numel(d.score));
assert(abs(d.row - 61) <= 4 && abs(d.col - 91) <= 4 && d.height == 80 && d.scale == 1, ...
       'found at %d, %d, %d high, scale %g', d.row, d.col, d.height, d.scale);
box = page(d.row:d.row + d.height - 1, d.col:d.col + d.width - 1);
assert(isequal(scoreImages(r, {box}, 'verbose', false), d.score), 'the score is not that of the box');
file = [tempname() '.csv'];
cleanup = onCleanup(@() delete(file));
writeDetectionsCsv(d, file);
text = fileread(file);
assert(strncmp(text, sprintf('image,name,rank,score,row,col,height,width,scale\n1,"image 1",1,'), 60), text);
assert(d.slant == 0, 'slant %g at the default slants', d.slant);
leaning = ones(200, 300);  % each row moved a quarter column right per row above the middle
for x = 1:80
  leaning(60 + x, (91:170) + round(0.25 * (40.5 - x))) = letter(x, :);
end
s = detectTemplate(r, {leaning}, 'slants', [0 0.25]);
assert(s.slant(1) == 0.25 && abs(s.row(1) - 61) <= 8 && abs(s.col(1) - 91) <= 8, ...
       'leaning letter found at %d, %d, slant %g', s.row(1), s.col(1), s.slant(1));
assert(s.score(1) > max([-Inf; detectTemplate(r, {leaning}).score]) + 10, 'no gain from searching the slant');
bad = {{'scales', [1 0.5 1.2]}, {'scales', [0.5 2 0]}, {'scales', [1 2]}, {'threshold', NaN}, ...
       {'maxDetections', 0}, {'overlap', 2}, {'colour', 1}, {'slants', []}, {'slants', [0 0]}, {'slants', 'a'}};
for k = 1:numel(bad)
  assertError(@() detectTemplate(r, {page}, bad{k}{:}), 'detectTemplate:badOption', 'case %d', k);
end
assertError(@() detectTemplate(r, {ones(30, 300)}), 'learnTemplate:badImage', 'a page smaller than the window');
assertError(@() writeDetectionsCsv(struct('image', 1), file), 'writeDetectionsCsv:badDetections', 'not detections');
end
