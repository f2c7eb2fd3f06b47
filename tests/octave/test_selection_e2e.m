function test_selection_e2e
% Tavrin1 called directly on the maps that tavrinCore makes of five
% synthetic images that share a shape of three short bars, each bar moved
% by up to a pixel in each image. The first call finds the bars, draws the sketches, scores the
% images, prints one line per element and suppresses the maps around what it
% found. A second call on the same arrays continues from there: it gives what
% a fresh call on copies of the suppressed maps gives, added to the first
% call's scores and drawn over its sketches.
numOrient = 8; h = 3; L = 2; Lo = 1; saturation = 6;
imageSize = [48 48];
% orientation, centre x, centre y, half length
bars = [0 16 24 6; 4 32 14 6; 2 32 34 6];
jitter = {[0 0 0; 0 0 0], [1 -1 0; 0 1 -1], [-1 0 1; 1 -1 0], [0 1 -1; -1 0 1], [1 1 -1; 1 -1 -1]};
numImage = numel(jitter);
images = cell(1, numImage);
for i = 1:numImage
  images{i} = drawBars(imageSize, bars, jitter{i}, numOrient);
end
[maps, factors, symbols] = tavrinCore('frontEndMaps', images, 'numOrient', numOrient, 'halfSize', h, ...
                                      'saturation', saturation, 'inhibitionCutoff', 0.2, 'verbose', false);
before = copyCells(maps);

% First call: six elements, fresh arrays written into in place. The bars
% along the axes score higher than the diagonal one, which comes fifth.
n1 = 6;
first = freshResults(numImage, n1, imageSize);
[first, out] = runTavrin(maps, factors, symbols, first, h, L, Lo, saturation);
assert(all(isfinite([first.orient; first.x; first.y; first.mean; first.gain])), 'an element is missing');
found = false(1, size(bars, 1));
for k = 1:n1
  onBar = liesOn(bars, first.orient(k), first.x(k), first.y(k), L, numOrient);
  assert(any(onBar), 'element %d (orient %d, x %d, y %d) lies on no bar', ...
         k - 1, first.orient(k), first.x(k), first.y(k));
  found = found | onBar';
end
assert(all(found), 'bars %s were not found', mat2str(find(~found)));
assert(strcmp(out, printedLines(first)), 'printed lines differ:\n%s', out);

% Sketches: every element's symbol is a bar of 1 through its centre; step
% sketch 0 holds them all, as the template does when it starts from zeros.
for k = 1:n1
  assert(first.template(first.x(k), first.y(k)) == 1, 'element %d is not in the template', k - 1);
  assert(first.steps{k}(first.x(k), first.y(k)) == 1, 'element %d is not in step sketch %d', k - 1, k - 1);
end
assert(isequal(first.steps{1}, first.template), 'step sketch 0 differs from the template');
assert(nnz(first.steps{n1}) < nnz(first.steps{1}), 'the last step sketch holds more than its element');
% With deformedDrawCount = numElement each image draws the element where it
% found it, within L steps of the template's place; there it suppressed the
% responses, so each such window of the maps now holds a 0 it did not hold.
for i = 1:numImage
  for k = 1:n1
    rows = first.x(k) + (-L:L); cols = first.y(k) + (-L:L);
    assert(any(any(first.imageSketches{i}(rows, cols) == 1)), 'image %d does not show element %d', i - 1, k - 1);
    turns = mod(first.orient(k) + (-Lo:Lo), numOrient) + 1;
    zerosNow = 0; zerosBefore = 0;
    for o = turns
      zerosNow = zerosNow + nnz(maps{i, o}(rows, cols) == 0);
      zerosBefore = zerosBefore + nnz(before{i, o}(rows, cols) == 0);
    end
    assert(zerosNow > zerosBefore, 'image %d is not suppressed around element %d', i - 1, k - 1);
  end
end
% The jittered images found their bars elsewhere than the template has them.
differing = cellfun(@(sketch) ~isequal(sketch, first.template), first.imageSketches(2:end));
assert(all(differing), 'images %s are drawn at the template''s places', mat2str(find(~differing)));
assert(all(isfinite(first.score)) && any(first.score ~= 0), 'image scores were not accumulated');
% The maps changed only by suppression: each entry is the old one or 0.
for j = 1:numel(maps)
  assert(all(maps{j}(:) == before{j}(:) | maps{j}(:) == 0), 'map %d changed other than by suppression', j);
end

% Snapshots of what the first call left, as arrays of their own.
afterFirst = struct('maps', {copyCells(maps)}, 'score', first.score + 0, 'template', first.template + 0, ...
                    'imageSketches', {copyCells(first.imageSketches)});

% Second call on the same maps, scores and sketches, with new element vectors.
n2 = 3;
second = freshResults(numImage, n2, imageSize);
second.score = first.score; second.template = first.template;
second.imageSketches = first.imageSketches;
[second, out2] = runTavrin(maps, factors, symbols, second, h, L, Lo, saturation);
% The same from a fresh start on copies of the suppressed maps.
control = freshResults(numImage, n2, imageSize);
controlMaps = copyCells(afterFirst.maps);
control = runTavrin(controlMaps, factors, symbols, control, h, L, Lo, saturation);

assert(isequal([second.orient second.x second.y second.mean second.gain], ...
               [control.orient control.x control.y control.mean control.gain]), ...
       'the second call did not start from the suppressed maps');
assert(strcmp(out2, printedLines(second)), 'printed lines of the second call differ:\n%s', out2);
assert(~isequal([second.orient(1) second.x(1) second.y(1)], [first.orient(1) first.x(1) first.y(1)]), ...
       'the second call found the first element again');
assert(max(abs(second.score - (afterFirst.score + control.score))) < 1e-9, 'the scores were not added to');
assert(isequal(second.template, max(afterFirst.template, control.template)), 'the template was not drawn over');
for i = 1:numImage
  assert(isequal(second.imageSketches{i}, max(afterFirst.imageSketches{i}, control.imageSketches{i})), ...
         'sketch of image %d was not drawn over', i - 1);
end
for j = 1:numel(maps)
  assert(isequal(maps{j}, controlMaps{j}), 'map %d differs from the fresh call''s', j);
end
end

function r = freshResults(numImage, numElement, imageSize)
% Every array that Tavrin1 writes, each made by its own zeros call.
r.orient = zeros(numElement, 1); r.x = zeros(numElement, 1); r.y = zeros(numElement, 1);
r.mean = zeros(numElement, 1); r.gain = zeros(numElement, 1);
r.score = zeros(numImage, 1);
r.template = zeros(imageSize);
r.imageSketches = cell(1, numImage);
for i = 1:numImage
  r.imageSketches{i} = zeros(imageSize);
end
r.steps = cell(1, numElement);
for k = 1:numElement
  r.steps{k} = zeros(imageSize);
end
end

function [r, out] = runTavrin(maps, factors, symbols, r, h, L, Lo, saturation)
% One call in likelihood mode, threshold 0.1, 100 buckets, every element
% drawn where each image found it. Tavrin1 writes into the arrays of r and
% maps, which are handles on the same data as the caller's.
[numImage, numOrient] = size(maps);
[sx, sy] = size(r.template);
n = numel(r.x);
out = evalc(['Tavrin1(numImage, numOrient, maps, factors, h, sx, sy, r.orient, r.x, r.y, r.mean, ', ...
             'symbols, r.template, r.imageSketches, L, Lo, 1, n, r.steps, saturation, r.score, r.gain, ', ...
             '1, 0.1, 100, n)']);
end

function text = printedLines(r)
text = '';
for k = 1:numel(r.x)
  text = [text sprintf('%d:  (orient = %d   x = %d   y = %d) --> %f\n', ...
                       k - 1, r.orient(k), r.x(k), r.y(k), r.mean(k))]; %#ok<AGROW>
end
end

function copies = copyCells(c)
% Element by element, copies with data of their own.
copies = cell(size(c));
for j = 1:numel(c)
  copies{j} = c{j} + 0;
end
end

function onBar = liesOn(bars, orient, x, y, L, numOrient)
% Which bars (one row each) the element (orient, x, y) lies on: within L + 1
% pixels across the bar (L steps of one pixel plus the jitter), within its
% length along it, and within one orientation of it.
[across, along] = offsets(bars, x, y, numOrient);
turn = abs(mod(orient - bars(:, 1) + numOrient / 2, numOrient) - numOrient / 2);
onBar = abs(across) <= L + 1 & abs(along) <= bars(:, 4) + 1 & turn <= 1;
end

function img = drawBars(imageSize, bars, jitter, numOrient)
% Dark bars 2 pixels wide on white; bar p is moved by jitter(:, p) in (x, y).
[x, y] = ndgrid(1:imageSize(1), 1:imageSize(2));
img = ones(imageSize);
for p = 1:size(bars, 1)
  moved = bars(p, :);
  moved(2:3) = moved(2:3) + jitter(:, p)';
  [across, along] = offsets(moved, x(:)', y(:)', numOrient);
  distance = max(abs(across) - 1, 0) + max(abs(along) - moved(4), 0);
  img = min(img, reshape(min(distance, 1), imageSize));
end
end

function [across, along] = offsets(bars, x, y, numOrient)
% Offsets of points (row vectors x, y) from each bar's centre (one row per
% bar), across the bar (along the shift direction of its orientation) and
% along it.
theta = bars(:, 1) * 3.1415926 / numOrient;
dx = bsxfun(@minus, x(:)', bars(:, 2));
dy = bsxfun(@minus, y(:)', bars(:, 3));
across = bsxfun(@times, dx, cos(theta)) + bsxfun(@times, dy, sin(theta));
along = bsxfun(@times, -dx, sin(theta)) + bsxfun(@times, dy, cos(theta));
end
