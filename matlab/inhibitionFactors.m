function factors = inhibitionFactors(bank, cutoff)
% INHIBITIONFACTORS  Factor maps with which Tavrin1 suppresses responses.
%   factors = inhibitionFactors(bank, cutoff) returns the numOrient-by-
%   numOrient cell that Tavrin1 takes as inhibitionMaps. Element {a+1,b+1}
%   is a (4h+1)-square map (h = bank.halfSize) whose entry at offset
%   (dx, dy) from the centre is 0 when the filter pair of orientation b,
%   placed at that offset from the pair of orientation a, has a normalised
%   correlation above cutoff with it, and 1 otherwise. The correlation is
%   the modulus of the correlation of the complex filters even + i*odd, so
%   it does not depend on the phase of the edge. After an element is
%   selected, the responses that it explains are thereby removed, and
%   elements that do not overlap it are left alone.

numOrient = bank.numOrient;
factors = cell(numOrient, numOrient);
for a = 1:numOrient
  filterA = bank.even{a} + 1i * bank.odd{a};
  for b = 1:numOrient
    filterB = bank.even{b} + 1i * bank.odd{b};
    % Full convolution with the flipped conjugate: entry (2h+1+dx, 2h+1+dy)
    % is the inner product with filterB centred at offset (dx, dy).
    overlap = conv2(filterA, rot90(conj(filterB), 2));
    correlation = abs(overlap) / (norm(filterA(:)) * norm(filterB(:)));
    factors{a, b} = double(correlation <= cutoff);
  end
end
end
