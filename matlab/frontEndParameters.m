function p = frontEndParameters(halfSize)
% FRONTENDPARAMETERS  The numbers that fix the filter front end.
%   p = frontEndParameters(halfSize) returns, for elements of half size h:
%     kind                'gabor-energy'
%     size                2h+1, the side of every filter and symbol
%     sigmaAcross         h/2, the Gaussian envelope's width across the edge
%     sigmaAlong          h, its width along the edge
%     wavelength          pi*h/2, the period of the carrier across the edge
%     normalisationSize   4h+1, the side of the box over which the mean
%                         energy of all orientations is averaged
%     normalisationFloor  0.01: the share of the image's mean energy added
%                         to that local mean, so flat regions stay at 0
%     grayWeights         ITU-R BT.601 luma weights of red, green, blue;
%                         they sum to 1, so white stays white
%     background          1: transparent pixels are laid onto white
%   gaborBank, filterResponses and readImages take them from here, and
%   writeTemplate stores them, so that a template says how it was made.

h = halfSize;
p = struct('kind', 'gabor-energy', 'size', 2 * h + 1, 'sigmaAcross', h / 2, 'sigmaAlong', h, ...
           'wavelength', pi * h / 2, 'normalisationSize', 4 * h + 1, 'normalisationFloor', 0.01, ...
           'grayWeights', [0.299 0.587 0.114], 'background', 1);
end
