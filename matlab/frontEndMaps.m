function [responseMaps, inhibitionMaps, symbolMaps] = frontEndMaps(gray, opts)
% FRONTENDMAPS  The maps Tavrin1 takes, made from images with the options.
%   [responseMaps, inhibitionMaps, symbolMaps] = frontEndMaps(gray, opts)
%   filters the grayscale images of the cell gray (all of opts.imageSize)
%   with gaborBank(opts.numOrient, opts.halfSize) and returns the
%   numImage-by-numOrient cell of response maps (filterResponses), the
%   factor maps (inhibitionFactors) and the symbols (elementSymbols). Every
%   response map is an array of its own, as Tavrin1 writes into them. With
%   opts.verbose, a progress line counts the images.
numImage = numel(gray);
bank = gaborBank(opts.numOrient, opts.halfSize);
responseMaps = cell(numImage, opts.numOrient);
for i = 1:numImage
  responseMaps(i, :) = filterResponses(gray(i), bank, opts.saturation);
  progressLine(opts.verbose, 'filtering image', i, numImage);
end
inhibitionMaps = inhibitionFactors(bank, opts.inhibitionCutoff);
symbolMaps = elementSymbols(opts.numOrient, opts.halfSize);
end
