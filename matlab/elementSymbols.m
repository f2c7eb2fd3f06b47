function symbols = elementSymbols(numOrient, halfSize)
% ELEMENTSYMBOLS  The pictures with which Tavrin1 draws its elements.
%   symbols = elementSymbols(numOrient, halfSize) returns the 1-by-numOrient
%   cell that Tavrin1 takes as symbolMaps: symbols{o+1} is a
%   (2*halfSize+1)-square map holding a bar of value 1 through the centre,
%   along the edge that the filter of orientation o (see gaborBank) finds,
%   that is at right angles to its shift direction. The bar is one pixel
%   wide, anti-aliased, and 2*halfSize+1 pixels long at every orientation.

h = halfSize;
[dx, dy] = ndgrid(-h:h, -h:h);
symbols = cell(1, numOrient);
for o = 0:numOrient - 1
  theta = o * pi / numOrient;
  across = dx * cos(theta) + dy * sin(theta);
  along = -dx * sin(theta) + dy * cos(theta);
  % Cut to a disc so that every orientation draws a bar of one length.
  symbols{o + 1} = max(0, 1 - abs(across)) .* (abs(along) <= h + 0.5);
end
end
