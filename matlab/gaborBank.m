function bank = gaborBank(numOrient, halfSize)
% GABORBANK  Even/odd Gabor filter pairs, one pair per orientation.
%   bank = gaborBank(numOrient, halfSize) returns a struct with fields
%   even, odd (1-by-numOrient cells of (2*halfSize+1)-square filters, each
%   of unit norm, the even ones with zero mean), numOrient and halfSize.
%
%   Rows of a filter run along x and columns along y, as in the maps of
%   Tavrin1. The filter of orientation o (0-based) oscillates along the
%   direction at angle o*pi/numOrient from the x axis toward the y axis:
%   it responds to edges and bars whose normal points that way, which is
%   the direction along which Tavrin1 lets an image shift an element of
%   orientation o. An image thus moves an element across its edge.
%   The widths and the wavelength come from frontEndParameters.

h = halfSize;
[dx, dy] = ndgrid(-h:h, -h:h);
p = frontEndParameters(h);
sigmaAcross = p.sigmaAcross;          % envelope across the edge
sigmaAlong = p.sigmaAlong;            % longer along the edge, for orientation tuning
freq = 2 * pi / p.wavelength;         % a little over one period under the envelope
bank.even = cell(1, numOrient);
bank.odd = cell(1, numOrient);
for o = 0:numOrient - 1
  theta = o * pi / numOrient;
  across = dx * cos(theta) + dy * sin(theta);
  along = -dx * sin(theta) + dy * cos(theta);
  envelope = exp(-across .^ 2 / (2 * sigmaAcross ^ 2) - along .^ 2 / (2 * sigmaAlong ^ 2));
  even = envelope .* cos(freq * across);
  even = even - envelope * (sum(even(:)) / sum(envelope(:)));
  odd = envelope .* sin(freq * across);
  bank.even{o + 1} = even / norm(even(:));
  bank.odd{o + 1} = odd / norm(odd(:));
end
bank.numOrient = numOrient;
bank.halfSize = halfSize;
end
