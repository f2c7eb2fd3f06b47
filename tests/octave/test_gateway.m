function test_gateway()
% One small call of the built command: the arguments are read as documented
% (cell order, rounding of integer inputs) and the results come back in the
% caller's arrays, with nothing written past numElement.
numImage = 2; numOrient = 3; h = 1; sx = 16; sy = 14; numElement = 2;
maps = cell(numImage, numOrient);
for i = 1:numImage
  for o = 1:numOrient
    maps{i, o} = zeros(sx, sy);
  end
end
% The strongest response is image 2 (row 2 of the cell) at orientation 2
% (column 3), so cell order decides what is found.
maps{2, 3}(8, 6) = 5;
maps{1, 3}(8, 6) = 3;
factors = cell(numOrient, numOrient);
for k = 1:numOrient^2
  factors{k} = zeros(4 * h + 1);
end
symbols = cell(1, numOrient);
for o = 1:numOrient
  symbols{o} = zeros(2 * h + 1) + o;
end
selOrient = zeros(numElement + 1, 1) - 9;
selX = zeros(numElement, 1); selY = zeros(numElement, 1);
selMean = zeros(numElement, 1); selGain = zeros(numElement, 1);
templ = zeros(sx, sy);
imageSk = {zeros(sx, sy), zeros(sx, sy)};
stepSk = {zeros(sx, sy), zeros(sx, sy)};
score = zeros(numImage, 1) + [10; 20];
lastwarn('');
% Integer inputs are rounded halves upward: 1.5 -> 2 images, 2.5 -> 3 orientations.
out = evalc(['Tavrin1(1.5, 2.5, maps, factors, h, sx, sy, selOrient, selX, selY, ', ...
             'selMean, symbols, templ, imageSk, 0, 0, 2, numElement, stepSk, 10, score, ', ...
             'selGain, 1, 0.5, 4, numElement)']);
assert(selOrient(1) == 2 && selX(1) == 8 && selY(1) == 6);
assert(selMean(1) == 4);
assert(selOrient(end) == -9, 'entry past numElement was written');
assert(~isempty(strfind(out, '0:  (orient = 2   x = 8   y = 6) --> 4.000000')));
% Both images saw the element: score += (1 - 1/m) v - log(m).
expected = [10; 20] + (0.75 * [3; 5] - log(4));
assert(abs(score - expected) < 1e-12);
assert(all(all(templ(7:9, 5:7) == 3)));
assert(maps{2, 3}(8, 6) == 0, 'the response maps are suppressed in place');
% The suppression leaves nothing above threshold: the second element is NaN.
assert(all(isnan([selOrient(2) selX(2) selY(2) selMean(2) selGain(2)])));
[~, id] = lastwarn();
assert(strcmp(id, 'Tavrin1:candidatesExhausted'));
end
