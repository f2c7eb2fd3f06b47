function maps = filterResponses(images, bank, saturation)
% FILTERRESPONSES  Response maps of a set of images for Tavrin1.
%   maps = filterResponses(images, bank, saturation) filters every image of
%   the cell images (grayscale double matrices of one size) with every
%   filter pair of bank (see gaborBank) and returns the numImage-by-
%   numOrient cell of maps that Tavrin1 takes as responseMaps: maps{i,o+1}
%   is image i at orientation o. Each map is
%     1. the energy even^2 + odd^2 of the filter pair (blind to contrast
%        polarity and to the phase of the edge),
%     2. divided by the local mean energy over all orientations, so that
%        faint and strong edges count alike and the typical response is
%        about 1,
%     3. squashed by saturation*(2/(1+exp(-2r/saturation)) - 1) into
%        [0, saturation).
%   Every map is a new array of its own, as Tavrin1 writes into them. The
%   box size and the floor come from frontEndParameters.

numImage = numel(images);
numOrient = bank.numOrient;
h = bank.halfSize;
p = frontEndParameters(h);
box = ones(p.normalisationSize) / p.normalisationSize ^ 2;   % neighbourhood of the normalisation
maps = cell(numImage, numOrient);
for i = 1:numImage
  padded = replicatePad(images{i}, h);
  energy = cell(1, numOrient);
  total = zeros(size(images{i}));
  for o = 1:numOrient
    energy{o} = conv2(padded, bank.even{o}, 'valid') .^ 2 + conv2(padded, bank.odd{o}, 'valid') .^ 2;
    total = total + energy{o};
  end
  meanEnergy = total / numOrient;
  localMean = conv2(replicatePad(meanEnergy, (p.normalisationSize - 1) / 2), box, 'valid');
  % The floor keeps flat regions (and a blank image) at 0 instead of
  % amplifying rounding noise there.
  localMean = localMean + p.normalisationFloor * mean(meanEnergy(:)) + eps;
  for o = 1:numOrient
    maps{i, o} = saturation * (2 ./ (1 + exp(-2 * (energy{o} ./ localMean) / saturation)) - 1);
  end
end
end
