function test_frontend_inhibition
% The factor maps that tavrinCore makes are 0/1 maps of (4h+1) squares, 0
% at the centre of an element's own orientation, 1 far from it,
% suppressing farther along the edge than across it, and pair (a, b) at
% offset d matches pair (b, a) at -d. A higher cutoff suppresses less.
halfSize = 3;
numOrient = 8;
n = 4 * halfSize + 1;
centre = 2 * halfSize + 1;
opts = struct('numOrient', numOrient, 'halfSize', halfSize, 'verbose', false);
[~, factors] = tavrinCore('frontEndMaps', {ones(40)}, opts, 'inhibitionCutoff', 0.2);
assert(isequal(size(factors), [numOrient numOrient]), 'one factor map per pair of orientations');
for a = 1:numOrient
  assert(factors{a, a}(centre, centre) == 0, 'orientation %d does not suppress itself', a - 1);
  for b = 1:numOrient
    f = factors{a, b};
    assert(isequal(size(f), [n n]) && all(f(:) == 0 | f(:) == 1), 'map {%d,%d} is not a 0/1 map of size %d', a, b, n);
    assert(f(1, 1) == 1 && f(n, n) == 1, 'map {%d,%d} suppresses at its corners', a, b);
    assert(isequal(f, rot90(factors{b, a}, 2)), 'maps {%d,%d} and {%d,%d} disagree', a, b, b, a);
  end
end
% Orientation 0 has its edge along y (the columns) and its normal along x.
alongEdge = sum(factors{1, 1}(centre, :) == 0);
acrossEdge = sum(factors{1, 1}(:, centre) == 0);
assert(alongEdge > acrossEdge, 'orientation 0 suppresses %d pixels along y and %d along x', alongEdge, acrossEdge);
[~, fewer] = tavrinCore('frontEndMaps', {ones(40)}, opts, 'inhibitionCutoff', 0.7);
zeros02 = sum(cellfun(@(f) sum(f(:) == 0), factors(:)));
zeros07 = sum(cellfun(@(f) sum(f(:) == 0), fewer(:)));
assert(zeros07 < zeros02 && all(cellfun(@(f, g) all(g(:) >= f(:)), factors(:), fewer(:))), ...
       'cutoff 0.7 suppresses %d entries, 0.2 %d', zeros07, zeros02);
end
