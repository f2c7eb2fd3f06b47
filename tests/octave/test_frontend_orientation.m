function test_frontend_orientation
% A bar, an edge and the element's own symbol, laid across the shift
% direction of orientation o (angle o*pi/numOrient from the x axis, x being
% the row), respond most at orientation o in the maps tavrinCore makes: an
% image then moves an element across its edge. Responses stay in
% [0, saturation).
saturation = 6;
halfSize = 4;
c = 21;
[x, y] = ndgrid(1:2 * c - 1, 1:2 * c - 1);
for numOrient = [8 16]
  opts = struct('numOrient', numOrient, 'halfSize', halfSize, 'saturation', saturation, 'verbose', false);
  [~, ~, symbols] = tavrinCore('frontEndMaps', {ones(size(x))}, opts);
  for o = 0:numOrient - 1
    theta = o * 3.1415926 / numOrient;
    across = (x - c) * cos(theta) + (y - c) * sin(theta);
    symbol = zeros(size(x));
    symbol(c - halfSize:c + halfSize, c - halfSize:c + halfSize) = symbols{o + 1};
    cases = {'bar', 1 - min(max(2 - abs(across), 0), 1); ...
             'edge', min(max(across + 0.5, 0), 1); ...
             'symbol', 1 - symbol};
    maps = tavrinCore('frontEndMaps', cases(:, 2)', opts);
    assert(isequal(size(maps), [size(cases, 1) numOrient]), 'the maps are not numImage-by-numOrient');
    for k = 1:size(cases, 1)
      atCentre = cellfun(@(m) m(c, c), maps(k, :));
      [~, best] = max(atCentre);
      assert(best - 1 == o, '%s at orientation %d of %d responds most at %d', ...
             cases{k, 1}, o, numOrient, best - 1);
    end
    values = [maps{:}];
    assert(min(values(:)) >= 0 && max(values(:)) < saturation, 'responses outside [0, saturation)');
  end
end
end
